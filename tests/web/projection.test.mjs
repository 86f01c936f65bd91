// The page projects as zvo render --exact does: screenshots of pages made by
// zvo pack --target html, at a table of views set through the page's address, against
// the exact per-pixel reference of the same view and size. The page samples bilinearly
// (mip-mapped when zoomed out) and the browser decodes the JPEG its own way, the
// reference takes the nearest pixel: the mean difference per component may be a few
// levels, away from the hemisphere boundary.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { axesOf, DEGREES, viewMatrix } from '../../web/src/geometry.js';
import { decodePng, demoPicture, launchBrowser, openPage, packPage, scratchFolder, showView, zvo } from './support.mjs';

const WIDTH = 640;
const HEIGHT = 480;
const MEAN_LIMIT = 6;
const BOUNDARY_MARGIN = 2; // pixels left out on either side of the hemisphere boundary

// Which side of the lens each pixel looks at, and those within the margin of a change.
function nearBoundary(picture, view) {
  const lens = axesOf(...picture.lens.map((a) => a * DEGREES));
  const m = viewMatrix(lens, { pan: view[0] * DEGREES, tilt: view[1] * DEGREES, roll: view[2] * DEGREES });
  const f = view[3] * picture.scale;
  const front = new Uint8Array(WIDTH * HEIGHT);
  for (let row = 0; row < HEIGHT; row += 1) {
    for (let column = 0; column < WIDTH; column += 1) {
      const x = column - (WIDTH / 2 - 0.5);
      const y = HEIGHT - 1 - row - (HEIGHT / 2 - 0.5);
      front[row * WIDTH + column] = x * m[2] + y * m[5] + f * m[8] > 0 ? 1 : 0;
    }
  }
  const near = new Uint8Array(WIDTH * HEIGHT);
  for (let row = 0; row < HEIGHT; row += 1) {
    for (let column = 0; column < WIDTH; column += 1) {
      const side = front[row * WIDTH + column];
      for (let dy = -BOUNDARY_MARGIN; dy <= BOUNDARY_MARGIN && !near[row * WIDTH + column]; dy += 1) {
        for (let dx = -BOUNDARY_MARGIN; dx <= BOUNDARY_MARGIN; dx += 1) {
          const r = row + dy, c = column + dx;
          if (r >= 0 && r < HEIGHT && c >= 0 && c < WIDTH && front[r * WIDTH + c] !== side) {
            near[row * WIDTH + column] = 1;
            break;
          }
        }
      }
    }
  }
  return near;
}

function meanDifference(shot, reference, leftOut) {
  let sum = 0, count = 0;
  for (let i = 0; i < WIDTH * HEIGHT; i += 1) {
    if (leftOut(i)) continue;
    for (let k = 0; k < 3; k += 1) sum += Math.abs(shot.rgb[i * 3 + k] - reference.rgb[i * 3 + k]);
    count += 3;
  }
  return sum / count;
}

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

// The title and the buttons drawn over the view.
async function overlayBoxes(page) {
  const boxes = [];
  for (const selector of ['#zvo-title', '#zvo-controls']) {
    const box = await page.locator(selector).boundingBox();
    if (box !== null) boxes.push(box);
  }
  return boxes;
}

const scratch = scratchFolder();
let browser;

// Pictures: the demo of each lens kind, and the demo's sphere with a turned lens.
const pictures = {};
before(async () => {
  browser = await launchBrowser();
  for (const kind of ['two', 'one', 'mirrored']) pictures[kind] = { file: demoPicture(scratch.folder, kind), lens: [0, 0, 0] };
  const jpeg = path.join(scratch.folder, 'demo.jpg');
  zvo('extract', pictures.two.file, '-o', jpeg);
  const turned = path.join(scratch.folder, 'turned.zvo');
  zvo('make', jpeg, '--kind', 'two', '--scale', '511', '--lens', '20,-30,15', '-o', turned);
  pictures.turned = { file: turned, lens: [20, -30, 15] };
  for (const [name, picture] of Object.entries(pictures)) {
    picture.scale = Number(/"lensScale":\s*([-\d.e]+)/.exec(zvo('info', picture.file, '--json'))[1]);
    picture.address = packPage(scratch.folder, picture.file, name);
  }
});
after(async () => {
  await browser?.close();
  scratch.remove();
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
      const reference = path.join(scratch.folder, `${name}-${view.join('_')}.png`);
      zvo('render', picture.file, '--exact', '--size', `${WIDTH}x${HEIGHT}`, '--view', view.join(','), '-o', reference, '--force');
      const { page, context, problems } = await openPage(browser, `${picture.address}#view=${view.join(',')}`);
      try {
        await showView(page, view);
        const shot = decodePng(await page.screenshot());
        const boxes = await overlayBoxes(page);
        assert.deepEqual(problems, []);
        assert.equal(shot.width, WIDTH);
        const near = nearBoundary(picture, view);
        const onOverlay = (i) => {
          const x = i % WIDTH, y = Math.floor(i / WIDTH);
          return boxes.some((box) => x >= box.x - 1 && x < box.x + box.width + 1 && y >= box.y - 1 && y < box.y + box.height + 1);
        };
        const mean = meanDifference(shot, decodePng(readFileSync(reference)), (i) => near[i] || onOverlay(i));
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
