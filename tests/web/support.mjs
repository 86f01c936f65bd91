// Shared by the page tests: headless Chromium (Debian's, found on PATH) through
// playwright-core, pages made by zvo pack --target html, reference views made by
// zvo render --exact, and PNG pixels read back.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { after, before } from 'node:test';
import { inflateSync } from 'node:zlib';
import { axesOf, DEGREES, viewMatrix } from '../../web/src/geometry.js';

import { launchBrowser } from '../../web/driver/browser.mjs';

export { launchBrowser };

const here = path.dirname(fileURLToPath(import.meta.url));
const build = process.env.ZEVO_BUILD ?? path.join(here, '..', '..', 'build', 'default');
export const zvoPath = path.join(build, 'tools', 'zvo', 'zvo');
export const viewerFactsPath = path.join(build, 'tests', 'web', 'viewer_facts');

export const zvo = (...args) => execFileSync(zvoPath, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });

// What every test file works with: `folder`, for its pictures and pages, and `browser`,
// headless Chromium launched before the file's first test (so a `before` the file
// registers after this call finds it there), closed after its last, and the folder
// removed then.
export function pageSession() {
  const session = { folder: mkdtempSync(path.join(tmpdir(), 'zevo-web-')), browser: undefined };
  before(async () => {
    session.browser = await launchBrowser();
  });
  after(async () => {
    await session.browser?.close();
    rmSync(session.folder, { recursive: true, force: true });
  });
  return session;
}

// Packs `picture` into a page in `folder`; returns its file: address.
// Every address the page asks the network for, as the browser reports it, from now on.
export async function recordRequests(context, page) {
  const cdp = await context.newCDPSession(page);
  const requested = [];
  cdp.on('Network.requestWillBeSent', (event) => requested.push(event.request.url));
  await cdp.send('Network.enable');
  return requested;
}

export function packPage(folder, picture, name, ...options) {
  const page = path.join(folder, `${name}.html`);
  zvo('pack', '--target', 'html', '--image', picture, '--force', '-o', page, ...options);
  return pathToFileURL(page).href;
}

export function demoPicture(folder, kind = 'two') {
  const picture = path.join(folder, `demo-${kind}.zvo`);
  zvo('demo', '--kind', kind, '-o', picture, '--force');
  return picture;
}

// Opens `address` in a new tab of `width` x `height` CSS pixels at one device pixel
// per CSS pixel, and waits until the page has drawn its picture in full, mipmapped (or
// said why it cannot).
// initScript: run in the page before its own script.
export async function openPage(browser, address, { width = 640, height = 480, hasTouch = false, fakeClock = false, initScript = null } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: 1, hasTouch });
  const page = await context.newPage();
  if (initScript !== null) await page.addInitScript(initScript);
  const problems = [];
  page.on('console', (m) => m.type() === 'error' && problems.push(m.text()));
  page.on('pageerror', (e) => problems.push(String(e)));
  if (fakeClock) await page.clock.install();
  page.setDefaultTimeout(15000);
  await page.goto(address);
  // The test's clock stands still but for what the test lets pass.
  if (fakeClock) await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 10000);
  const drawnOrSaid = () => document.documentElement.dataset.detail === 'mipmapped' || !document.getElementById('zvo-message').hidden;
  const ready = () => page.evaluate(drawnOrSaid);
  // Under the test's clock the page's frames come only as the clock moves on.
  for (let tries = 0; fakeClock && !(await ready()); tries += 1) {
    if (tries > 500) throw new Error('the page drew no frame');
    await page.clock.runFor(20);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  if (!fakeClock) await page.waitForFunction(drawnOrSaid);
  return { page, context, problems };
}

// The view the page shows: pan, tilt, roll in degrees and the zoom.
export async function shownView(page) {
  const text = await page.getAttribute('#zvo-view', 'data-view');
  const [pan, tilt, roll, zoom] = text.split(',').map(Number);
  return { pan, tilt, roll, zoom };
}

export async function framesDrawn(page) {
  return Number(await page.evaluate(() => document.documentElement.dataset.frames ?? 0));
}

// Sets the view through the address and waits for the frame that shows it (the page
// was opened at this address: its first frame).
export async function showView(page, view, { fakeClock = false } = {}) {
  const before = await framesDrawn(page);
  const changed = await page.evaluate((hash) => {
    if (location.hash === hash) return false;
    location.hash = hash;
    return true;
  }, `#view=${view.join(',')}`);
  if (!changed) return;
  if (fakeClock) await page.clock.runFor(20);
  await page.waitForFunction((n) => Number(document.documentElement.dataset.frames) > n, before);
}

// ---- comparing a page's frame with zvo render --exact ----

const BOUNDARY_MARGIN = 2; // pixels left out on either side of the hemisphere boundary

// Which pixels of a width x height view lie within the margin of the hemisphere
// boundary: those whose side of the lens differs from a neighbour's. picture: lens
// (degrees) and scale; view: pan, tilt, roll (degrees) and zoom.
export function nearBoundary(picture, view, width, height) {
  const lens = axesOf(...picture.lens.map((a) => a * DEGREES));
  const m = viewMatrix(lens, { pan: view[0] * DEGREES, tilt: view[1] * DEGREES, roll: view[2] * DEGREES });
  const f = view[3] * picture.scale * (Math.max(width, height) / 640);
  const front = new Uint8Array(width * height);
  for (let row = 0; row < height; row += 1) {
    for (let column = 0; column < width; column += 1) {
      const x = column - (width / 2 - 0.5);
      const y = height - 1 - row - (height / 2 - 0.5);
      front[row * width + column] = x * m[2] + y * m[5] + f * m[8] > 0 ? 1 : 0;
    }
  }
  const near = new Uint8Array(width * height);
  for (let row = 0; row < height; row += 1) {
    for (let column = 0; column < width; column += 1) {
      const side = front[row * width + column];
      for (let dy = -BOUNDARY_MARGIN; dy <= BOUNDARY_MARGIN && !near[row * width + column]; dy += 1) {
        for (let dx = -BOUNDARY_MARGIN; dx <= BOUNDARY_MARGIN; dx += 1) {
          const r = row + dy, c = column + dx;
          if (r >= 0 && r < height && c >= 0 && c < width && front[r * width + c] !== side) {
            near[row * width + column] = 1;
            break;
          }
        }
      }
    }
  }
  return near;
}

// The mean difference per component of two decoded frames of the same size, leaving
// out the pixels (by index) that `leftOut` names.
export function meanDifference(shot, reference, leftOut = () => false) {
  let sum = 0, count = 0;
  for (let i = 0; i < shot.width * shot.height; i += 1) {
    if (leftOut(i)) continue;
    for (let k = 0; k < 3; k += 1) sum += Math.abs(shot.rgb[i * 3 + k] - reference.rgb[i * 3 + k]);
    count += 3;
  }
  return sum / count;
}

// zvo render --exact of `view` at width x height, each pixel the mean of `factor` x
// `factor` exact samples (the view rendered that much larger, at that much more zoom):
// the reference for views that show the picture smaller than its own pixels, where
// one exact sample per pixel shows aliasing that filtered sampling rightly avoids.
export function exactReference(file, view, width, height, factor, output) {
  const [pan, tilt, roll, zoom] = view;
  const large = [pan, tilt, roll, zoom * factor].join(',');
  zvo('render', file, '--exact', '--size', `${width * factor}x${height * factor}`, '--view', large, '-o', output, '--force');
  const big = decodePng(readFileSync(output));
  const rgb = new Uint8Array(width * height * 3);
  for (let row = 0; row < height; row += 1) {
    for (let column = 0; column < width; column += 1) {
      for (let k = 0; k < 3; k += 1) {
        let sum = 0;
        for (let dy = 0; dy < factor; dy += 1) {
          for (let dx = 0; dx < factor; dx += 1) sum += big.rgb[((row * factor + dy) * big.width + column * factor + dx) * 3 + k];
        }
        rgb[(row * width + column) * 3 + k] = Math.round(sum / (factor * factor));
      }
    }
  }
  return { width, height, rgb };
}

// The title and the buttons drawn over the view, as boxes of CSS pixels.
export async function overlayBoxes(page) {
  const boxes = [];
  for (const selector of ['#zvo-title', '#zvo-controls', '#zvo-notice']) {
    const box = await page.locator(selector).boundingBox();
    if (box !== null) boxes.push(box);
  }
  return boxes;
}

// Whether pixel i of a frame `width` pixels wide is under (or next to) one of `boxes`.
export function onOverlay(boxes, width) {
  return (i) => {
    const x = i % width, y = Math.floor(i / width);
    return boxes.some((box) => x >= box.x - 1 && x < box.x + box.width + 1 && y >= box.y - 1 && y < box.y + box.height + 1);
  };
}

// ---- PNG: enough of the format for 8-bit RGB and RGBA without interlacing ----

export function decodePng(bytes) {
  let offset = 8;
  let width = 0, height = 0, channels = 0;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('ascii', offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const [depth, colour, , , interlace] = body.subarray(8, 13);
      if (depth !== 8 || interlace !== 0 || (colour !== 2 && colour !== 6)) throw new Error('unsupported PNG');
      channels = colour === 2 ? 3 : 4;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rgb = new Uint8Array(width * height * 3);
  const previous = new Uint8Array(stride);
  const line = new Uint8Array(stride);
  for (let y = 0; y < height; y += 1) {
    const filter = raw[y * (stride + 1)];
    const source = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i += 1) {
      const a = i >= channels ? line[i - channels] : 0;
      const b = previous[i];
      const c = i >= channels ? previous[i - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (source[i] + predictor) & 255;
    }
    for (let x = 0; x < width; x += 1) rgb.set(line.subarray(x * channels, x * channels + 3), (y * width + x) * 3);
    previous.set(line);
  }
  return { width, height, rgb };
}
