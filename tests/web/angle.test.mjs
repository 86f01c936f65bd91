// The page's zoom is an angle: the default view and the zoom limits show the same
// angle across the window's longer side at every window size (a phone held upright,
// a small window, full HD, 4K), at device pixel ratios 1, 2 and 3 (which change only
// how many pixels draw it), and after a resize there and back. The angle the page
// reports is the one it draws with: a large window's frame matches zvo render --exact
// of the same angle.
import assert from 'node:assert/strict';
import path from 'node:path';
import { before, describe, test } from 'node:test';
import {
  decodePng, demoPicture, exactReference, meanDifference, nearBoundary, onOverlay, openPage, overlayBoxes, packPage, pageSession, showView,
} from './support.mjs';

const TOLERANCE = 2; // degrees
// The viewer's own angles in its 640-pixel window for the demo (lens scale 511): its
// default zoom 1, its largest zoom 2.8 x 511 / 512 and its smallest 0.5 x 512 / 511.
const angleAt = (zoom) => (2 * Math.atan(320 / (zoom * 511)) * 180) / Math.PI;
const EXPECTED = { default: angleAt(1), narrowest: angleAt((2.8 * 511) / 512), widest: angleAt(0.5 / (511 / 512)) };

const harness = pageSession();
let picture;
let address;
before(async () => {
  picture = demoPicture(harness.folder, 'two');
  address = packPage(harness.folder, picture, 'demo');
});

async function drawnAngle(page) {
  return Number(await page.getAttribute('#zvo-view', 'data-angle'));
}

// The angles at the default view and at both zoom limits (the address asks for far
// more and far less than the limits allow).
async function anglesOf(page) {
  const angles = { default: await drawnAngle(page) };
  await showView(page, [0, 0, 0, 1000]);
  angles.narrowest = await drawnAngle(page);
  await showView(page, [0, 0, 0, 0.001]);
  angles.widest = await drawnAngle(page);
  return angles;
}

const SIZES = [
  [390, 844, 3],
  [390, 844, 1],
  [640, 480, 1],
  [640, 480, 2],
  [1920, 1080, 1],
  [1920, 1080, 2],
  [3840, 2160, 1],
];

describe('the same angles at every size', () => {
  for (const [width, height, ratio] of SIZES) {
    test(`${width} x ${height} at ${ratio} device pixels per CSS pixel`, async (t) => {
      const context = await harness.browser.newContext({ viewport: { width, height }, deviceScaleFactor: ratio });
      const page = await context.newPage();
      try {
        await page.goto(address);
        await page.waitForFunction(() => document.documentElement.dataset.detail === 'mipmapped');
        const buffer = await page.evaluate(() => [document.getElementById('zvo-view').width, document.getElementById('zvo-view').height]);
        assert.deepEqual(buffer, [width * ratio, height * ratio], 'the pixel ratio sets the sharpness');
        const angles = await anglesOf(page);
        t.diagnostic(JSON.stringify(angles));
        for (const [which, expected] of Object.entries(EXPECTED)) {
          assert.ok(Math.abs(angles[which] - expected) <= TOLERANCE, `${which}: ${angles[which].toFixed(1)} degrees instead of ${expected.toFixed(1)}`);
        }
      } finally {
        await context.close();
      }
    });
  }

  test('a resize to a larger window and back keeps the angle and the zoom', async () => {
    const { page, context } = await openPage(harness.browser, `${address}#view=30,10,0,1.7`, { width: 1280, height: 720 });
    try {
      const before = await drawnAngle(page);
      for (const [width, height] of [[1920, 1080], [800, 1200], [1280, 720]]) {
        const frames = Number(await page.evaluate(() => document.documentElement.dataset.frames));
        await page.setViewportSize({ width, height });
        await page.waitForFunction((n) => Number(document.documentElement.dataset.frames) > n, frames);
        await page.waitForFunction(
          ([w, h]) => document.getElementById('zvo-view').width === w && document.getElementById('zvo-view').height === h,
          [width, height],
        );
        await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
        const angle = await drawnAngle(page);
        assert.ok(Math.abs(angle - before) < 0.01, `at ${width} x ${height}: ${angle} degrees instead of ${before}`);
      }
      assert.equal(await page.getAttribute('#zvo-view', 'data-view'), '30,10,0,1.7');
    } finally {
      await context.close();
    }
  });

  // At 1280 x 960 the page draws zoom z with the focal length that zvo render gives
  // zoom 2z in a frame of that size.
  test('a large window shows the angle it reports', async (t) => {
    const [width, height] = [1280, 960];
    const view = [40, 10, 0, 1.2];
    const { page, context } = await openPage(harness.browser, `${address}#view=${view.join(',')}`, { width, height });
    try {
      await showView(page, view);
      const shot = decodePng(await page.screenshot());
      const larger = [...view.slice(0, 3), view[3] * 2];
      const reference = exactReference(picture, larger, width, height, 1, path.join(harness.folder, 'large.png'));
      const near = nearBoundary({ lens: [0, 0, 0], scale: 511 }, view, width, height);
      const covered = onOverlay(await overlayBoxes(page), width);
      const mean = meanDifference(shot, reference, (i) => near[i] || covered(i));
      t.diagnostic(`mean difference ${mean.toFixed(2)} levels`);
      assert.ok(mean <= 6, `mean difference ${mean.toFixed(2)} levels`);
    } finally {
      await context.close();
    }
  });
});
