// The page's first frame comes sooner by filling in only the part of the picture the
// view reads, the rest after it: that frame must be the very frame the page draws once
// its textures hold the whole picture (before the mipmaps), at every view, whichever
// hemisphere or tile it reads, and it must need well under the whole picture. Each
// frame is read back as drawn, and every upload before the first frame is counted.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { before, test } from 'node:test';
import { packPage, pageSession, viewerFactsPath, zvo } from './support.mjs';

const harness = pageSession();
const pages = {};

before(async () => {
  const folder = harness.folder;
  const demo = path.join(folder, 'demo-4096.zvo');
  zvo('demo', '--width', '4096', '-o', demo, '--force');
  pages.two = packPage(folder, demo, 'demo-4096');
  // One hemisphere on blue: what it shows behind the lens is read from the picture.
  const fisheye = path.join(folder, 'fisheye.jpg');
  execFileSync(viewerFactsPath, ['photo', '3000', '2400', fisheye]);
  const one = path.join(folder, 'fisheye.zvo');
  zvo('make', fisheye, '--kind', 'fisheye', '--background', '#3366cc', '-o', one, '--force');
  pages.one = packPage(folder, one, 'fisheye');
  const photo = path.join(folder, 'panorama.jpg');
  execFileSync(viewerFactsPath, ['photo', '4000', '2000', photo]);
  pages.panorama = packPage(folder, photo, 'panorama');
});

// In the page before its script: every frame of each data-detail stage read back as
// drawn (its first), and the pixels uploaded before the first frame.
function recordFrames() {
  window.stages = {};
  window.uploadedBeforeFirst = 0;
  const proto = WebGL2RenderingContext.prototype;
  const upload = proto.texSubImage3D;
  proto.texSubImage3D = function (...args) {
    if (Number(document.documentElement.dataset.frames ?? 0) === 0) window.uploadedBeforeFirst += args[5] * args[6];
    return upload.apply(this, args);
  };
  const draw = proto.drawArrays;
  proto.drawArrays = function (...args) {
    const result = draw.apply(this, args);
    const stage = document.documentElement.dataset.detail;
    if (stage !== undefined && this.canvas.id === 'zvo-view' && !(stage in window.stages)) {
      const pixels = new Uint8Array(this.drawingBufferWidth * this.drawingBufferHeight * 4);
      this.readPixels(0, 0, this.drawingBufferWidth, this.drawingBufferHeight, this.RGBA, this.UNSIGNED_BYTE, pixels);
      window.stages[stage] = Array.from(pixels);
    }
    return result;
  };
}

// page, query, view (pan, tilt, roll, zoom: null for the page's own), and the most of
// the picture's texels the first frame may need (the widest view reads a third).
const CASES = [
  ['two', '', null, 0.01],
  ['two', '', [90, 0, 0, 1], 0.01], // across the hemisphere boundary
  ['two', '', [0, 85, 0, 1.5], 0.01], // at the pole
  ['two', '', [135, -30, 40, 0.6], 0.05], // behind, rolled
  ['two', '', [90, 60, 0, 0.125], 0.35], // zoomed out as far as it goes
  ['two', '?largest-texture=2048', [60, 20, 0, 0.8], 0.05], // tiles, across their splits
  ['two', '?largest-texture=2048', [0, 0, 0, 1], 0.01],
  ['one', '', [70, 0, 0, 0.5], 0.25], // the background beside the hemisphere
  ['panorama', '', [178, 10, 0, 1], 0.1], // across the photo's seam (the part spans its width)
  ['panorama', '', [0, -60, 0, 1], 0.05],
];

for (const [name, query, view, most] of CASES) {
  test(`${name}${query} at ${view ?? 'its own view'}: the first frame is the frame of the whole picture`, async (t) => {
    const context = await harness.browser.newContext({ viewport: { width: 640, height: 480 }, deviceScaleFactor: 1 });
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (e) => problems.push(String(e)));
    await page.addInitScript(recordFrames);
    try {
      await page.goto(`${pages[name]}${query}${view === null ? '' : `#view=${view.join(',')}`}`);
      await page.waitForFunction(() => document.documentElement.dataset.detail === 'mipmapped', null, { timeout: 60000 });
      const { stages, uploaded, textures } = await page.evaluate(() => ({
        stages: window.stages,
        uploaded: window.uploadedBeforeFirst,
        textures: document.documentElement.dataset.textures.split(',').map(Number),
      }));
      assert.deepEqual(problems, []);
      const [, size, layers] = textures;
      const whole = size * size * layers;
      assert.deepEqual(Object.keys(stages).sort(), ['full', 'mipmapped', 'visible']);
      t.diagnostic(`${((100 * uploaded) / whole).toFixed(1)} % of the texels before the first frame`);
      assert.ok(uploaded > 0 && uploaded <= most * whole, `${uploaded} of ${whole} texels uploaded before the first frame`);
      const [first, full] = [stages.visible, stages.full];
      assert.equal(first.length, full.length);
      let differing = 0;
      for (let i = 0; i < first.length; i += 1) if (first[i] !== full[i]) differing += 1;
      assert.equal(differing, 0, `${differing} components differ from the frame of the whole picture`);
      // The frames show the picture, not an empty texture.
      assert.ok(new Set(full.filter((_, i) => i % 4 === 1)).size > 8, 'the frame shows a picture');
    } finally {
      await context.close();
    }
  });
}
