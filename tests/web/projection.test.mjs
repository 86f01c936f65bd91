// The page projects as zvo render --exact does: screenshots of pages made by
// zvo pack --target html, at a table of views set through the page's address, against
// the exact per-pixel reference of the same view and size. The page samples bilinearly
// (mip-mapped when zoomed out) and the browser decodes the JPEG its own way, the
// reference takes the nearest pixel: the mean difference per component may be a few
// levels, away from the hemisphere boundary.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { before, describe, test } from 'node:test';
import {
  decodePng, demoPicture, meanDifference, nearBoundary, onOverlay, openPage, overlayBoxes, packPage, pageSession, showView, zvo,
} from './support.mjs';

const WIDTH = 640;
const HEIGHT = 480;
const MEAN_LIMIT = 6;
// The demo's letters by colour: N red, E yellow, S magenta, W green.
const LETTERS = {
  N: ([r, g, b]) => r > 180 && g < 90 && b < 90,
  E: ([r, g, b]) => r > 200 && g > 160 && b < 80,
  S: ([r, g, b]) => r > 180 && g < 100 && b > 180,
  W: ([r, g, b]) => r < 80 && g > 130 && b < 120,
};

// Pixels of each letter's colour in the upper middle of the view.
function lettersInMiddle(shot) {
  const counts = { N: 0, E: 0, S: 0, W: 0 };
  for (let row = 0; row < HEIGHT / 2; row += 1) {
    for (let column = WIDTH / 2 - 80; column < WIDTH / 2 + 80; column += 1) {
      const i = (row * WIDTH + column) * 3;
      const pixel = shot.rgb.subarray(i, i + 3);
      for (const [letter, is] of Object.entries(LETTERS)) if (is(pixel)) counts[letter] += 1;
    }
  }
  return counts;
}

const harness = pageSession();

// Pictures: the demo of each lens kind, and the demo's sphere with a turned lens.
const pictures = {};
before(async () => {
  for (const kind of ['two', 'one', 'mirrored']) pictures[kind] = { file: demoPicture(harness.folder, kind), lens: [0, 0, 0] };
  const jpeg = path.join(harness.folder, 'demo.jpg');
  zvo('extract', pictures.two.file, '-o', jpeg);
  const turned = path.join(harness.folder, 'turned.zvo');
  zvo('make', jpeg, '--kind', 'two', '--scale', '511', '--lens', '20,-30,15', '-o', turned);
  pictures.turned = { file: turned, lens: [20, -30, 15] };
  for (const [name, picture] of Object.entries(pictures)) {
    picture.scale = Number(/"lensScale":\s*([-\d.e]+)/.exec(zvo('info', picture.file, '--json'))[1]);
    picture.address = packPage(harness.folder, picture.file, name);
  }
});

const VIEWS = [
  ['two', 'N in front', [0, 0, 0, 1], 'N'],
  ['two', 'E turned right', [90, 0, 0, 1], 'E'],
  ['two', 'S behind', [180, 0, 0, 1], 'S'],
  ['two', 'W turned left', [-90, 0, 0, 1], 'W'],
  ['two', 'between N and E', [45, 0, 0, 1], null],
  ['two', 'up', [0, -80, 0, 0.6]],
  ['two', 'tilted and rolled', [30, 25, 20, 1.5]],
  ['two', 'zoomed out across the boundary', [60, -30, 0, 0.55]],
  ['two', 'zoomed in', [200, 10, 0, 2.5]],
  ['one', 'in front', [0, 0, 0, 1]],
  ['one', 'half behind the lens, on the background', [80, 20, 0, 0.55]],
  ['mirrored', 'in front', [0, 0, 0, 1]],
  ['mirrored', 'half behind the lens, mirrored', [80, 20, 0, 0.55]],
  ['turned', 'a turned lens, in front', [0, 0, 0, 1]],
  ['turned', 'a turned lens, across the boundary', [100, 40, -10, 0.8]],
];

describe('the page against zvo render --exact', () => {
  for (const [name, what, view, letter] of VIEWS) {
    test(`${name}: ${what} (${view.join(',')})`, async (t) => {
      const picture = pictures[name];
      const reference = path.join(harness.folder, `${name}-${view.join('_')}.png`);
      zvo('render', picture.file, '--exact', '--size', `${WIDTH}x${HEIGHT}`, '--view', view.join(','), '-o', reference, '--force');
      const { page, context, problems } = await openPage(harness.browser, `${picture.address}#view=${view.join(',')}`);
      try {
        await showView(page, view);
        const shot = decodePng(await page.screenshot());
        const boxes = await overlayBoxes(page);
        assert.deepEqual(problems, []);
        assert.equal(shot.width, WIDTH);
        const near = nearBoundary(picture, view, WIDTH, HEIGHT);
        const covered = onOverlay(boxes, WIDTH);
        const mean = meanDifference(shot, decodePng(readFileSync(reference)), (i) => near[i] || covered(i));
        t.diagnostic(`mean difference ${mean.toFixed(2)} levels`);
        assert.ok(mean <= MEAN_LIMIT, `mean difference ${mean.toFixed(2)} levels`);
        if (letter !== undefined) {
          const counts = lettersInMiddle(shot);
          for (const [other, count] of Object.entries(counts)) {
            if (other === letter) assert.ok(count > 1500, `${letter} in the middle: ${count} pixels`);
            else assert.ok(count < 50, `${other} should not be in the middle: ${count} pixels`);
          }
        }
      } finally {
        await context.close();
      }
    });
  }
});
