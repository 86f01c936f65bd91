// The page shows the large pictures zvo make writes (hemispheres of 4096 and 2048
// pixels, from a panorama with fine detail and from dual-fisheye and fisheye photos)
// at full resolution, in textures no larger than the browser's largest or the
// largest the page is told to use (?largest-texture=N): its views match
// zvo render --exact, a view across the splits of a tiled hemisphere matches the same
// view from one texture, a device without the memory for the picture gets it at a
// smaller size with one line saying so, and the wait shows a loading indicator that
// tells the decode (uncounted: the browser tells no progress of it), then counts the tiles.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { before, describe, test } from 'node:test';
import {
  decodePng, exactReference, meanDifference, nearBoundary, onOverlay, openPage, overlayBoxes, packPage, pageSession, showView, viewerFactsPath, zvo,
} from './support.mjs';

const WIDTH = 640;
const HEIGHT = 480;
const MEAN_LIMIT = 6;
// The references are exact projections 4 x 4 times as fine, averaged (support.mjs).
const SUPERSAMPLING = 4;

const harness = pageSession();
const pictures = {};

// A photo of W x H made into a picture by zvo make (its kind given, or found).
function madePicture(name, width, height, ...kind) {
  const photo = path.join(harness.folder, `${name}.jpg`);
  execFileSync(viewerFactsPath, ['photo', String(width), String(height), photo]);
  const file = path.join(harness.folder, `${name}.zvo`);
  zvo('make', photo, ...kind, '-o', file, '--force');
  const scale = Number(/"lensScale":\s*([-\d.e]+)/.exec(zvo('info', file, '--json'))[1]);
  return { file, lens: [0, 0, 0], scale, address: packPage(harness.folder, file, name) };
}

before(async () => {
  pictures.panorama = madePicture('panorama', 8192, 4096);
  pictures.dual = madePicture('dual', 4096, 2048, '--kind', 'dual-fisheye');
  pictures.fisheye = madePicture('fisheye', 3000, 2400, '--kind', 'fisheye');
});

// The page of `name` told to use textures of at most `limit` pixels (null: the
// browser's own limit).
async function openLarge(name, view, limit = null) {
  const query = limit === null ? '' : `?largest-texture=${limit}`;
  const opened = await openPage(harness.browser, `${pictures[name].address}${query}#view=${view.join(',')}`);
  const textures = await opened.page.evaluate(() => document.documentElement.dataset.textures);
  return { ...opened, textures: textures.split(',').map(Number) };
}

async function frameAt(page, view) {
  await showView(page, view);
  // The mipmaps come after the first frames: wait for them to be drawn with.
  await page.waitForFunction(() => document.documentElement.dataset.detail === 'mipmapped');
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  return decodePng(await page.screenshot());
}

// Zooms for a picture of 4096 (lens scale 2047), scaled to each picture's scale, so
// that every picture is seen at the same angles: the angle of a 1024 picture at zoom
// 1, zoomed in, and near the widest angle.
const VIEWS = [
  ['at the angle of the default view', [0, 0, 0, 0.25]],
  ['zoomed in, turned', [40, -20, 10, 2.5]],
  ['zoomed out across the boundary', [85, 30, 0, 0.13]],
];
const scaled = (picture, [pan, tilt, roll, zoom]) => [pan, tilt, roll, (zoom * 2047) / picture.scale];

// zvo render --exact of a picture's view, made once for all the cases that show it.
const references = new Map();
function referenceView(name, view) {
  const key = `${name}-${view.join('_')}`;
  if (!references.has(key)) {
    references.set(key, exactReference(pictures[name].file, view, WIDTH, HEIGHT, SUPERSAMPLING, path.join(harness.folder, `${key}.png`)));
  }
  return references.get(key);
}

// The layers the page uses: two hemispheres of 4096 in one texture each, or cut into
// 3 x 3 tiles of 2048; two hemispheres of 2048 fit 2048.
const CASES = [
  ['panorama', null, 4096, 2],
  ['panorama', 4096, 4096, 2],
  ['panorama', 2048, 2048, 18],
  ['dual', 2048, 2048, 2],
  ['fisheye', 2048, null, null],
];

describe('large pictures against zvo render --exact', () => {
  for (const [name, limit, tileSize, layers] of CASES) {
    test(`${name}, largest texture ${limit ?? "the browser's"}`, async (t) => {
      const picture = pictures[name];
      const { page, context, problems, textures } = await openLarge(name, scaled(picture, VIEWS[0][1]), limit);
      try {
        const [reduction, size, count] = textures;
        t.diagnostic(`textures: reduction ${reduction}, ${count} of ${size} pixels`);
        assert.equal(reduction, 1, 'at full resolution');
        if (tileSize !== null) assert.equal(size, tileSize);
        if (layers !== null) assert.equal(count, layers);
        assert.ok(size <= (limit ?? Infinity), `textures of ${size} pixels`);
        for (const [what, panoramaView] of VIEWS) {
          const view = scaled(picture, panoramaView);
          const reference = referenceView(name, view);
          const shot = await frameAt(page, view);
          const near = nearBoundary(picture, view, WIDTH, HEIGHT);
          const covered = onOverlay(await overlayBoxes(page), WIDTH);
          const mean = meanDifference(shot, reference, (i) => near[i] || covered(i));
          t.diagnostic(`${what}: mean difference ${mean.toFixed(2)} levels`);
          assert.ok(mean <= MEAN_LIMIT, `${what}: mean difference ${mean.toFixed(2)} levels`);
        }
        assert.deepEqual(problems, []);
      } finally {
        await context.close();
      }
    });
  }
});

// The split of the 4096 hemisphere in tiles of 2048 lies 63.5 pixels left of and
// above the lens centre (tiles answer for 1984 pixels each): 2.8 degrees at its scale.
describe('no line at the texture splits', () => {
  const SPLIT_VIEWS = [
    ['the split near the centre, zoomed in', [-2.8, -2.8, 0, 8]],
    ['the split, bilinear', [-2.8, 0, 0, 2]],
    ['the splits of both hemispheres, mip-mapped', [80, 10, 0, 0.13]],
    ['the outer splits, turned and rolled', [-40, 35, 25, 0.5]],
  ];
  test('a view across a split is the view from one texture', async (t) => {
    const whole = await openLarge('panorama', SPLIT_VIEWS[0][1], 4096);
    const split = await openLarge('panorama', SPLIT_VIEWS[0][1], 2048);
    try {
      assert.equal(split.textures[2], 18, 'tiled');
      for (const [what, view] of SPLIT_VIEWS) {
        const one = await frameAt(whole.page, view);
        const tiled = await frameAt(split.page, view);
        // Tiles clamp at the block's outer edges where one texture wraps: that edge is
        // the hemisphere boundary, left out as in the comparisons above.
        const near = nearBoundary(pictures.panorama, view, WIDTH, HEIGHT);
        const onButtons = onOverlay(await overlayBoxes(split.page), WIDTH);
        const covered = (i) => near[i] || onButtons(i);
        let largest = 0;
        for (let i = 0; i < WIDTH * HEIGHT; i += 1) {
          if (covered(i)) continue;
          for (let k = 0; k < 3; k += 1) largest = Math.max(largest, Math.abs(one.rgb[i * 3 + k] - tiled.rgb[i * 3 + k]));
        }
        const mean = meanDifference(one, tiled, covered);
        t.diagnostic(`${what}: mean ${mean.toFixed(3)}, largest ${largest} levels`);
        assert.ok(mean < 0.2 && largest <= 4, `${what}: mean ${mean.toFixed(3)}, largest ${largest} levels`);
      }
    } finally {
      await whole.context.close();
      await split.context.close();
    }
  });
});

describe('what the device cannot hold', () => {
  test('too little texture memory: the picture at half its size, and one line saying so', async () => {
    const { page, context, problems } = await openPage(harness.browser, `${pictures.panorama.address}?texture-memory=64#view=0,0,0,1`);
    try {
      const textures = (await page.evaluate(() => document.documentElement.dataset.textures)).split(',').map(Number);
      assert.deepEqual(textures, [2, 2048, 2]);
      assert.equal(
        await page.textContent('#zvo-notice'),
        'Shown at 2048 of its 4096 pixels across: this device cannot hold the whole picture.',
      );
      assert.ok(await page.isVisible('#zvo-view'));
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});

describe('loading', () => {
  test('a picture that takes more than a moment shows the loading indicator: the decode uncounted, then the tiles counted', async () => {
    const context = await harness.browser.newContext({ viewport: { width: WIDTH, height: HEIGHT } });
    const page = await context.newPage();
    // What the indicator showed, recorded as it changed: its text, and its bar's count
    // (null while it runs without one). The decode is held back half a second, so that
    // it is what the indicator waits for on any machine.
    await page.addInitScript(() => {
      window.loadingSeen = [];
      const decode = createImageBitmap;
      window.createImageBitmap = (...args) => decode(...args).then((bitmap) => new Promise((resolve) => setTimeout(() => resolve(bitmap), 500)));
      new MutationObserver(() => {
        const indicator = document.getElementById('zvo-loading');
        const bar = document.getElementById('zvo-progress');
        if (indicator === null || indicator.hidden) return;
        const shown = [document.getElementById('zvo-loading-text').textContent, bar.hasAttribute('value') ? [bar.value, bar.max] : null];
        if (JSON.stringify(window.loadingSeen.at(-1)) !== JSON.stringify(shown)) window.loadingSeen.push(shown);
      }).observe(document, { attributes: true, childList: true, characterData: true, subtree: true });
    });
    try {
      await page.goto(`${pictures.panorama.address}?largest-texture=2048`);
      await page.waitForFunction(() => document.documentElement.dataset.detail === 'mipmapped', null, { timeout: 60000 });
      const seen = await page.evaluate(() => window.loadingSeen);
      assert.deepEqual(seen[0], ['Decoding the picture', null], `first the decode, without a count: ${JSON.stringify(seen)}`);
      const filling = seen.filter(([text]) => text === 'Filling the textures');
      assert.ok(filling.some(([, count]) => count !== null && count[1] === 18 && count[0] > 0 && count[0] < 18), `then the tiles counted: ${JSON.stringify(seen)}`);
      assert.ok(seen.indexOf(filling[0]) > 0 && seen.slice(seen.indexOf(filling[0])).every(([text]) => text === 'Filling the textures'), 'the decode before the textures');
      assert.equal(await page.isVisible('#zvo-loading'), false, 'gone once the picture is drawn in full');
    } finally {
      await context.close();
    }
  });
});
