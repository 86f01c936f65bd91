// Measures the page of zvo pack --target html in headless Chromium, for web_bench:
//   node bench/web/measure.mjs PAGE.html RUNS OUT.txt
// OUT.txt has one line per series: its name, then its values (milliseconds, or frames
// per second).
// - first frame: from navigation start to the page's first drawn frame (and to the
//   animation frame after next, when it has reached the screen), against a page that
//   only decodes the same JPEG from the same base64 data into a canvas, in alternating
//   runs, each in a new tab;
// - frame while turning: the page's own program drawn at a new pan each frame, each
//   frame waited for (one pixel read back), at 640 x 480;
// - frames drawn per second while the right arrow key is held.
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchBrowser } from '../../web/driver/browser.mjs';

const [pagePath, runsText, outPath] = process.argv.slice(2);
const runs = Number(runsText);

// The baseline: the same data: address decoded by the browser and drawn into a 2D
// canvas, the moment marked as the page marks its first frame.
function writeBaseline() {
  const html = readFileSync(pagePath, 'utf8');
  const picture = /src="(data:image\/jpeg;base64,[^"]*)"/.exec(html)[1];
  const baseline = path.join(path.dirname(pagePath), 'baseline.html');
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
  await page.waitForFunction(() => performance.getEntriesByName('zvo-first-frame-shown').length > 0);
  const ms = await page.evaluate(() => ['zvo-first-frame', 'zvo-first-frame-shown'].map((name) => performance.getEntriesByName(name)[0].startTime));
  await context.close();
  return ms;
}

async function turning(browser, address) {
  const context = await browser.newContext({ viewport: { width: 640, height: 480 }, deviceScaleFactor: 1 });
  const page = await context.newPage();
  await page.goto(`${address}#view=0,0,0,1`);
  await page.waitForFunction(() => Number(document.documentElement.dataset.frames ?? 0) > 0);
  const frameMs = await page.evaluate(() => {
    const gl = document.getElementById('zvo-view').getContext('webgl2');
    const axes = gl.getUniformLocation(gl.getParameter(gl.CURRENT_PROGRAM), 'viewAxes');
    const pixel = new Uint8Array(4);
    const times = [];
    for (let i = 0; i < 200; i += 1) {
      const a = i * 0.02;
      const t0 = performance.now();
      gl.uniformMatrix3fv(axes, false, [Math.cos(a), 0, -Math.sin(a), 0, 1, 0, Math.sin(a), 0, Math.cos(a)]);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
      times.push(performance.now() - t0);
    }
    return times.slice(20);
  });
  const before = Number(await page.evaluate(() => document.documentElement.dataset.frames));
  await page.keyboard.down('ArrowRight');
  await page.waitForTimeout(2000);
  await page.keyboard.up('ArrowRight');
  const drawn = Number(await page.evaluate(() => document.documentElement.dataset.frames)) - before;
  await context.close();
  return { frameMs, framesPerSecond: drawn / 2 };
}

const browser = await launchBrowser();
try {
  const address = pathToFileURL(path.resolve(pagePath)).href;
  const baseline = writeBaseline();
  await firstFrame(browser, address); // warm the browser's caches once
  await firstFrame(browser, baseline);
  const series = { pageDrawn: [], pageShown: [], baselineDrawn: [], baselineShown: [] };
  for (let i = 0; i < runs; i += 1) {
    const [pageDrawn, pageShown] = await firstFrame(browser, address);
    const [baselineDrawn, baselineShown] = await firstFrame(browser, baseline);
    series.pageDrawn.push(pageDrawn);
    series.pageShown.push(pageShown);
    series.baselineDrawn.push(baselineDrawn);
    series.baselineShown.push(baselineShown);
  }
  const { frameMs, framesPerSecond } = await turning(browser, address);
  series.frameWhileTurning = frameMs;
  series.framesPerSecondWhileKeyHeld = [framesPerSecond];
  writeFileSync(outPath, Object.entries(series).map(([name, values]) => `${name} ${values.join(' ')}\n`).join(''));
} finally {
  await browser.close();
}
