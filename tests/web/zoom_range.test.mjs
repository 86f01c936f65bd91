// The page holds its views to the zoom range the viewer itself holds them to: for
// pictures of each lens kind and of large and small lens scales, with default views
// inside and wider than the window's range and with the picture's own limits (also
// beyond the window's), and for photos (an equirectangular one the page samples as it
// is, a fisheye and a dual fisheye opened with --kind and --fov), the page's smallest
// and largest zoom at every window size are the viewer's in a window whose longer side
// is the page's 640 pixels (the viewer run full screen on screens of that size, a photo
// once its own resolution is shown; viewer_facts tells its range).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { before, describe, test } from 'node:test';
import { demoPicture, openPage, packPage, pageSession, shownView, showView, viewerFactsPath, zvo } from './support.mjs';

// Each picture: its name, the demo it is made from and the zvo make options.
const PICTURES = [
  ['two hemispheres, scale 511', 'two', ['--kind', 'two', '--scale', '511']],
  ['one hemisphere, scale 255', 'one', ['--kind', 'one', '--scale', '255']],
  ['mirrored, scale 1000', 'one', ['--kind', 'mirrored', '--scale', '1000']],
  ['two hemispheres, scale 64: the window range is empty', 'two', ['--kind', 'two', '--scale', '64']],
  ['default view wider than the window range', 'two', ['--kind', 'two', '--scale', '511', '--view', '0,0,0,0.2']],
  ['default view far wider', 'one', ['--kind', 'one', '--scale', '511', '--view', '0,0,0,0.05']],
  ['own limits within the window range', 'two', ['--kind', 'two', '--scale', '511', '--zoom-limits', '0.8,1.2']],
  ['own minimum above the window range', 'one', ['--kind', 'mirrored', '--scale', '300', '--zoom-limits', '3,0']],
  ['own maximum below the window range', 'two', ['--kind', 'two', '--scale', '511', '--zoom-limits', '0,0.3']],
  ['own limits on a small picture', 'one', ['--kind', 'one', '--scale', '64', '--zoom-limits', '0.5,4']],
];
// Each photo: its name, its size, and the options of both the viewer and the page.
const PHOTOS = [
  ['an equirectangular photo', [4000, 2000], []],
  ['a fisheye photo of 240 degrees', [1600, 1200], ['--kind', 'fisheye', '--fov', '240']],
  ['a dual-fisheye photo of 200 degrees', [2400, 1200], ['--kind', 'dual-fisheye', '--fov', '200']],
];
// The viewer's screens whose longer side is 640 pixels, and the page's windows.
const VIEWER_SCREENS = ['640x480', '480x640'];
const PAGE_WINDOWS = [
  [640, 480],
  [375, 812],
  [1600, 900],
];

// The viewer's [smallest, largest] zoom for `file` opened with `switches`, full screen
// on a `screen`.
function viewerRange(file, screen, switches = []) {
  const env = { ...process.env, ZEVO_SCREEN: screen };
  const line = ['-f', ...switches].join(' ');
  const facts = JSON.parse(execFileSync(viewerFactsPath, ['zoom-range', file, line], { encoding: 'utf8', env }));
  assert.deepEqual(facts.client, screen.split('x').map(Number), 'the viewer fills the screen');
  return facts.range;
}

const harness = pageSession();
const made = [];
before(async () => {
  const jpegs = {};
  for (const kind of ['two', 'one']) {
    jpegs[kind] = path.join(harness.folder, `demo-${kind}.jpg`);
    zvo('extract', demoPicture(harness.folder, kind), '-o', jpegs[kind]);
  }
  PICTURES.forEach(([name, demo, options], k) => {
    const file = path.join(harness.folder, `picture-${k}.zvo`);
    zvo('make', jpegs[demo], ...options, '-o', file);
    made.push({ name, file, switches: [], address: packPage(harness.folder, file, `picture-${k}`) });
  });
  PHOTOS.forEach(([name, size, options], k) => {
    const file = path.join(harness.folder, `photo-${k}.jpg`);
    execFileSync(viewerFactsPath, ['photo', ...size.map(String), file]);
    made.push({ name, file, switches: options, address: packPage(harness.folder, file, `photo-${k}`, ...options) });
  });
});

const near = (actual, expected, what) =>
  assert.ok(Math.abs(actual - expected) <= 1e-6 * Math.abs(expected), `${what}: ${actual} instead of ${expected}`);

describe('the zoom range', () => {
  [...PICTURES, ...PHOTOS].forEach(([name], k) => {
    test(name, async () => {
      const { file, switches, address } = made[k];
      const [expected, ...others] = VIEWER_SCREENS.map((screen) => viewerRange(file, screen, switches));
      for (const other of others) assert.deepEqual(other, expected, 'the viewer on screens of the same longer side');
      assert.ok(expected[0] <= expected[1], `an empty range ${expected}`);
      for (const [width, height] of PAGE_WINDOWS) {
        const { page, context, problems } = await openPage(harness.browser, `${address}#view=0,0,0,1e-9`, { width, height });
        try {
          const widest = (await shownView(page)).zoom;
          await showView(page, [0, 0, 0, 1e9]);
          const narrowest = (await shownView(page)).zoom;
          near(widest, expected[0], `the smallest zoom at ${width} x ${height}`);
          near(narrowest, expected[1], `the largest zoom at ${width} x ${height}`);
          assert.deepEqual(problems, []);
        } finally {
          await context.close();
        }
      }
    });
  });
});
