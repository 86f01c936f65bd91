// Measures pages of zvo pack --target html in headless Chromium, for web_bench:
//   node bench/web/measure.mjs PLAN.json OUT.txt
// PLAN.json: { "runs": N, "firstFrame": { LABEL: PAGE, ... }, "firstFrameBefore": {
// LABEL: PAGE, ... } (optional: earlier pages of the same pictures), "turning": { LABEL:
// PAGE, ... }, "sizes": [[W, H], ...] }. OUT.txt has one line per series: its name,
// then its values (milliseconds, or frames per second).
// - firstFrame.LABEL.page|canvas|before.drawn|shown: from navigation start to the
//   page's first drawn frame (and to the animation frame after next, when it has
//   reached the screen), against a page that only decodes the same JPEG from the same
//   base64 data into a canvas (and the earlier page), in alternating runs, each in a
//   new tab;
// - turning.LABEL.WxH: the page's own program drawn at a new pan each frame, each frame
//   waited for (one pixel read back), at each size, the pages in turns;
// - keyHeld.LABEL: frames drawn per second while the right arrow key is held (640 x 480).
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchBrowser } from '../../web/driver/browser.mjs';

const [planPath, outPath] = process.argv.slice(2);
const plan = JSON.parse(readFileSync(planPath, 'utf8'));

// The baseline: the same data: address decoded by the browser and drawn into a 2D
// canvas, the moment marked as the page marks its first frame.
function writeBaseline(pagePath, label) {
  const html = readFileSync(pagePath, 'utf8');
  const picture = /src="(data:image\/jpeg;base64,[^"]*)"/.exec(html)[1];
  const baseline = path.join(path.dirname(pagePath), `baseline-${label}.html`);
  writeFileSync(
    baseline,
    `<!DOCTYPE html><html><head><meta charset="utf-8"><title>baseline</title></head><body style="margin:0">
<canvas id="c" width="640" height="480"></canvas><img id="p" hidden alt="" src="${picture}">
<script>
const image = document.getElementById('p');
image.decode().then(() => requestAnimationFrame(() => {
  document.getElementById('c').getContext('2d').drawImage(image, 0, 0);
  performance.mark('zvo-first-frame');
  document.documentElement.dataset.frames = '1';
}));
</script></body></html>`,
  );
  return pathToFileURL(baseline).href;
}

// Both pages mark the moment they have drawn; two animation frames later that frame
// has reached the screen (the graphics side may still be working when the mark is set).
function markShown() {
  new PerformanceObserver((list, observer) => {
    if (list.getEntriesByName('zvo-first-frame').length === 0) return;
    observer.disconnect();
    requestAnimationFrame(() => requestAnimationFrame(() => performance.mark('zvo-first-frame-shown')));
  }).observe({ entryTypes: ['mark'] });
}

async function firstFrame(browser, address) {
  const context = await browser.newContext({ viewport: { width: 640, height: 480 }, deviceScaleFactor: 1 });
  const page = await context.newPage();
  await page.addInitScript(markShown);
  await page.goto(address);
  await page.waitForFunction(() => performance.getEntriesByName('zvo-first-frame-shown').length > 0, null, { timeout: 120000 });
  const ms = await page.evaluate(() => ['zvo-first-frame', 'zvo-first-frame-shown'].map((name) => performance.getEntriesByName(name)[0].startTime));
  await context.close();
  return ms;
}

// Frame times of every page at `size`, the pages open side by side and measured in
// turns of a few frames each, so that a machine under changing load weighs on all alike.
async function frameTimes(browser, addresses, [width, height]) {
  const pages = [];
  for (const address of addresses) {
    const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: 1 });
    const page = await context.newPage();
    await page.goto(`${address}#view=0,0,0,1`);
    await page.waitForFunction(() => Number(document.documentElement.dataset.frames ?? 0) > 1, null, { timeout: 120000 });
    await page.waitForTimeout(300); // the mipmaps are made
    pages.push({ context, page, times: [] });
  }
  for (let round = 0; round < ROUNDS; round += 1) {
    for (const p of pages) {
      await p.page.bringToFront();
      const times = await p.page.evaluate(([first, count]) => {
        const canvas = document.getElementById('zvo-view');
        const gl = canvas.getContext('webgl2') ?? canvas.getContext('webgl');
        const axes = gl.getUniformLocation(gl.getParameter(gl.CURRENT_PROGRAM), 'viewAxes');
        const pixel = new Uint8Array(4);
        const times = [];
        for (let i = first; i < first + count; i += 1) {
          const a = i * 0.02;
          const t0 = performance.now();
          gl.uniformMatrix3fv(axes, false, [Math.cos(a), 0, -Math.sin(a), 0, 1, 0, Math.sin(a), 0, Math.cos(a)]);
          gl.drawArrays(gl.TRIANGLES, 0, 3);
          gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
          times.push(performance.now() - t0);
        }
        return times.slice(2); // the first frames of a turn wake the graphics side
      }, [round * FRAMES_PER_ROUND, FRAMES_PER_ROUND]);
      p.times.push(...times);
    }
  }
  for (const p of pages) await p.context.close();
  return pages.map((p) => p.times);
}

async function framesWhileKeyHeld(browser, address) {
  const context = await browser.newContext({ viewport: { width: 640, height: 480 }, deviceScaleFactor: 1 });
  const page = await context.newPage();
  await page.goto(`${address}#view=0,0,0,1`);
  await page.waitForFunction(() => Number(document.documentElement.dataset.frames ?? 0) > 1, null, { timeout: 120000 });
  const before = Number(await page.evaluate(() => document.documentElement.dataset.frames));
  await page.keyboard.down('ArrowRight');
  await page.waitForTimeout(2000);
  await page.keyboard.up('ArrowRight');
  const drawn = Number(await page.evaluate(() => document.documentElement.dataset.frames)) - before;
  await context.close();
  return drawn / 2;
}

const ROUNDS = 12;
const FRAMES_PER_ROUND = 10;

const browser = await launchBrowser();
try {
  const series = {};
  for (const [label, pagePath] of Object.entries(plan.firstFrame)) {
    const pages = { page: pathToFileURL(path.resolve(pagePath)).href, canvas: writeBaseline(pagePath, label) };
    const earlier = plan.firstFrameBefore?.[label];
    if (earlier !== undefined) pages.before = pathToFileURL(path.resolve(earlier)).href;
    for (const address of Object.values(pages)) await firstFrame(browser, address); // warm the browser's caches once
    for (const kind of Object.keys(pages)) for (const moment of ['drawn', 'shown']) series[`firstFrame.${label}.${kind}.${moment}`] = [];
    for (let i = 0; i < plan.runs; i += 1) {
      for (const [kind, address] of Object.entries(pages)) {
        const [drawn, shown] = await firstFrame(browser, address);
        series[`firstFrame.${label}.${kind}.drawn`].push(drawn);
        series[`firstFrame.${label}.${kind}.shown`].push(shown);
      }
    }
  }
  const turning = Object.entries(plan.turning);
  const addresses = turning.map(([, pagePath]) => pathToFileURL(path.resolve(pagePath)).href);
  for (const size of plan.sizes) {
    const times = await frameTimes(browser, addresses, size);
    turning.forEach(([label], k) => {
      series[`turning.${label}.${size.join('x')}`] = times[k];
    });
  }
  for (const [k, [label]] of turning.entries()) series[`keyHeld.${label}`] = [await framesWhileKeyHeld(browser, addresses[k])];
  writeFileSync(outPath, Object.entries(series).map(([name, values]) => `${name} ${values.join(' ')}\n`).join(''));
} finally {
  await browser.close();
}
