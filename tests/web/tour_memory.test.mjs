// What a page holds in memory: a picture's page keeps its picture only in the
// textures once drawn; a tour page holds decoded only the scene shown, the scenes it
// links to (decoded ahead) and the scene left, and one texture array, however many
// scenes were visited. Live ImageBitmaps and textures are counted from outside the
// page (created minus closed or deleted), and checked against what the page says it
// holds (data-decoded: the images of the scenes held decoded).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { before, describe, test } from 'node:test';
import { openPage, pageSession, viewerFactsPath, zvo } from './support.mjs';

const SCENES = 5; // a chain: each scene links to the next (ahead, at yaw 0) and back (yaw 180)

const session = pageSession();
const file = (name) => path.join(session.folder, name);
let chainAddress;
let photoAddress;

function chainTour() {
  const scenes = {};
  for (let k = 0; k < SCENES; k += 1) {
    const hotSpots = [];
    if (k + 1 < SCENES) hotSpots.push({ type: 'scene', yaw: 0, pitch: 0, text: 'On', sceneId: `s${k + 1}` });
    if (k > 0) hotSpots.push({ type: 'scene', yaw: 180, pitch: 0, text: 'Back', sceneId: `s${k - 1}` });
    scenes[`s${k}`] = { title: `Scene ${k}`, panorama: `s${k}.jpg`, hotSpots };
  }
  return JSON.stringify({ default: { firstScene: 's0', hfov: 100 }, scenes });
}

// Counts, in the page, the ImageBitmaps and textures made and let go of.
function countLiveObjects() {
  window.live = { bitmaps: 0, textures: 0 };
  const made = createImageBitmap;
  window.createImageBitmap = (...args) =>
    made(...args).then((bitmap) => {
      window.live.bitmaps += 1;
      return bitmap;
    });
  const close = ImageBitmap.prototype.close;
  ImageBitmap.prototype.close = function () {
    if (this.width !== 0) window.live.bitmaps -= 1; // a closed bitmap is 0 x 0
    close.call(this);
  };
  const gl = WebGL2RenderingContext.prototype;
  const create = gl.createTexture, remove = gl.deleteTexture;
  gl.createTexture = function () {
    window.live.textures += 1;
    return create.call(this);
  };
  gl.deleteTexture = function (texture) {
    if (texture !== null) window.live.textures -= 1;
    return remove.call(this, texture);
  };
}

before(() => {
  for (let k = 0; k < SCENES; k += 1) execFileSync(viewerFactsPath, ['marked-photo', file(`s${k}.jpg`), '512', '0,0']);
  writeFileSync(file('chain.json'), chainTour());
  zvo('pack', '--target', 'html', '--image', file('chain.json'), '--force', '-o', file('chain.html'));
  chainAddress = pathToFileURL(file('chain.html')).href;
  zvo('pack', '--target', 'html', '--image', file('s0.jpg'), '--force', '-o', file('photo.html'));
  photoAddress = pathToFileURL(file('photo.html')).href;
});

const open = (address) => openPage(session.browser, address, { initScript: countLiveObjects });

// Waits until the page holds what `expected` says: the images decoded, as the page
// tells them and as live bitmaps, and one texture array.
async function waitForHeld(page, expected, why) {
  try {
    await page.waitForFunction(
      (images) =>
        document.documentElement.dataset.decoded === images.join(',') && window.live.bitmaps === images.length && window.live.textures === 1,
      expected,
      { timeout: 10000 },
    );
  } catch {
    const held = await page.evaluate(() => ({ decoded: document.documentElement.dataset.decoded, ...window.live }));
    assert.fail(`${why}: expected images ${expected} decoded and one texture, the page holds ${JSON.stringify(held)}`);
  }
}

const waitForScene = (page, index) =>
  page.waitForFunction((n) => document.documentElement.dataset.scene === String(n) && document.getElementById('zvo-fade').style.opacity !== '1', index);

describe('memory', () => {
  test('a picture page keeps its picture in the textures alone once drawn', async () => {
    const { page, context, problems } = await open(photoAddress);
    try {
      await page.waitForFunction(() => window.live.bitmaps === 0 && window.live.textures === 1, null, { timeout: 10000 });
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test('a tour page holds decoded the scene shown, those ahead and the one left, and one texture array', async () => {
    const { page, context, problems } = await open(chainAddress);
    try {
      await waitForHeld(page, [0, 1], 'at the first scene');
      // Each scene's image is its own: scene k is image k.
      for (let k = 1; k < SCENES; k += 1) {
        await page.locator('#zvo-spots [data-spot="0"]').click();
        await waitForScene(page, k);
        const held = [k - 1, k, k + 1].filter((i) => i < SCENES);
        await waitForHeld(page, held, `on to scene ${k}`);
      }
      // Back: the scene left is held, the one two steps behind is not.
      await page.keyboard.press('Backspace');
      await waitForScene(page, SCENES - 2);
      await waitForHeld(page, [SCENES - 3, SCENES - 2, SCENES - 1], 'back one scene');
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});
