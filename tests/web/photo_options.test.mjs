// The photo options of zvo pack --target html (--kind, --fov, --centre, --radius,
// --background, --width) open a photo as zvo make and the viewer open it with the
// same options: the page's default view is the made picture's, and its frames match
// zvo render --exact of zvo make of the photo with those options, but not of the photo
// made with other options. A 4:3 photo that nothing else would open and a 2:1 one that
// would otherwise be taken as an equirectangular panorama.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { before, describe, test } from 'node:test';
import {
  decodePng, exactReference, meanDifference, onOverlay, openPage, overlayBoxes, packPage, pageSession, shownView, showView, viewerFactsPath, zvo,
} from './support.mjs';

const WIDTH = 640;
const HEIGHT = 480;

// Each case: its photo, the options, a view beside the default one, and options that
// make another picture of the same photo (the frames must tell them apart).
const CASES = [
  { name: 'a fisheye of 240 degrees', photo: 'wide', options: ['--kind', 'fisheye', '--fov', '240'], view: [150, 20, 0, 0.6], other: ['--kind', 'fisheye', '--fov', '180'] },
  { name: 'a dual fisheye of 200 degrees', photo: 'pair', options: ['--kind', 'dual-fisheye', '--fov', '200'], view: [-120, -30, 0, 0.8], other: ['--kind', 'equirect'] },
  {
    name: 'a fisheye circle placed, on white',
    photo: 'wide',
    options: ['--kind', 'fisheye', '--fov', '200', '--centre', '700,560', '--radius', '480', '--background', 'white'],
    view: [60, 40, 0, 0.7],
    other: ['--kind', 'fisheye', '--fov', '200'],
  },
  { name: 'a 4:3 photo as an equirectangular one, 512 wide', photo: 'wide', options: ['--kind', 'equirect', '--width', '512'], view: [100, -20, 0, 1.2], other: ['--kind', 'fisheye'] },
];

const harness = pageSession();
const photos = {};
before(async () => {
  for (const [name, size] of [['wide', [1600, 1200]], ['pair', [2400, 1200]]]) {
    photos[name] = path.join(harness.folder, `${name}.jpg`);
    execFileSync(viewerFactsPath, ['photo', ...size.map(String), photos[name]]);
  }
});

function made(photo, options, name) {
  const file = path.join(harness.folder, `${name}.zvo`);
  zvo('make', photo, ...options, '-o', file, '--force');
  return file;
}

async function settledFrame(page, view) {
  await showView(page, view);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  return decodePng(await page.screenshot());
}

describe('photo options of the page', () => {
  CASES.forEach((c, k) => {
    test(c.name, async (t) => {
      const address = packPage(harness.folder, photos[c.photo], `case-${k}`, ...c.options);
      const file = made(photos[c.photo], c.options, `case-${k}`);
      const other = made(photos[c.photo], c.other, `other-${k}`);
      const madePage = packPage(harness.folder, file, `case-${k}-made`);
      const page = await openPage(harness.browser, address);
      const picture = await openPage(harness.browser, madePage);
      try {
        const [a, b] = [await shownView(page.page), await shownView(picture.page)];
        for (const key of Object.keys(a)) assert.ok(Math.abs(a[key] - b[key]) < 1e-4, `default ${key}: ${a[key]} and ${b[key]}`);
        const covered = onOverlay(await overlayBoxes(page.page), WIDTH);
        for (const view of [Object.values(a), c.view]) {
          const shot = await settledFrame(page.page, view);
          const png = path.join(harness.folder, `case-${k}.png`);
          const mean = meanDifference(shot, exactReference(file, view, WIDTH, HEIGHT, 2, png), covered);
          const otherMean = meanDifference(shot, exactReference(other, view, WIDTH, HEIGHT, 2, png), covered);
          t.diagnostic(`${view.join(',')}: ${mean.toFixed(2)} levels from zvo make with the options, ${otherMean.toFixed(2)} from ${c.other.join(' ')}`);
          assert.ok(mean <= 6, `mean difference ${mean.toFixed(2)} levels at ${view}`);
          assert.ok(otherMean >= 3 * mean && otherMean > 10, `${otherMean.toFixed(2)} levels from the other picture at ${view}`);
        }
        assert.deepEqual(page.problems, []);
      } finally {
        await page.context.close();
        await picture.context.close();
      }
    });
  });

  test('an equirectangular photo asked for as it is stays its own bytes; a width or background asks for a made picture', () => {
    const carried = (address) => {
      const html = readFileSync(fileURLToPath(address), 'utf8');
      return Buffer.from(/src="data:image\/jpeg;base64,([^"]*)"/.exec(html)[1], 'base64');
    };
    const own = readFileSync(photos.wide);
    assert.ok(carried(packPage(harness.folder, photos.wide, 'as-it-is', '--kind', 'equirect')).equals(own));
    for (const options of [['--width', '512'], ['--background', 'white']]) {
      assert.ok(!carried(packPage(harness.folder, photos.wide, 'made', '--kind', 'equirect', ...options)).equals(own), options.join(' '));
    }
  });
});
