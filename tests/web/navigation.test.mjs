// The page navigates as the viewer does: its key table and speed ramp (read from the
// viewer itself), the joystick drag with its zoom area, right button and space, the
// cursors, the view limits, automatic turning; and the page's own wheel, touch drag and
// pinch. The page runs under the test's clock, so every motion step is counted.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { before, describe, test } from 'node:test';
import { demoPicture, openPage, packPage, pageSession, shownView, viewerFactsPath, zvo } from './support.mjs';

const STEP_MS = 33;
const DEGREE = 180 / Math.PI; // degrees per radian
const facts = JSON.parse(execFileSync(viewerFactsPath, ['keys'], { encoding: 'utf8' }));

// Playwright's names of the keys with these virtual-key codes.
function keyName(code) {
  const names = { 37: 'ArrowLeft', 38: 'ArrowUp', 39: 'ArrowRight', 40: 'ArrowDown', 32: 'Space', 16: 'Shift' };
  names[107] = 'NumpadAdd';
  names[109] = 'NumpadSubtract';
  names[187] = 'Equal';
  names[189] = 'Minus';
  if (names[code] !== undefined) return names[code];
  if (code >= 48 && code <= 57) return `Digit${code - 48}`;
  if (code >= 65 && code <= 90) return `Key${String.fromCharCode(code)}`;
  throw new Error(`no key name for ${code}`);
}

const harness = pageSession();
const pages = {};
before(async () => {
  const two = demoPicture(harness.folder, 'two');
  const one = demoPicture(harness.folder, 'one');
  const jpeg = path.join(harness.folder, 'demo.jpg');
  zvo('extract', two, '-o', jpeg);
  const limited = path.join(harness.folder, 'limited.zvo');
  zvo('make', jpeg, '--kind', 'two', '--scale', '511', '--zoom-limits', '0.8,1.2', '-o', limited);
  pages.two = packPage(harness.folder, two, 'two');
  pages.one = packPage(harness.folder, one, 'one');
  pages.limited = packPage(harness.folder, limited, 'limited');
  // Default views wider than the viewer's widest zoom: the limits widen to reach them,
  // down to a third of that zoom.
  for (const [name, zoom] of [['wide', 0.2], ['widest', 0.05]]) {
    const file = path.join(harness.folder, `${name}.zvo`);
    zvo('make', jpeg, '--kind', 'two', '--scale', '511', '--view', `0,0,0,${zoom}`, '-o', file);
    pages[name] = packPage(harness.folder, file, name);
  }
  pages.turning = packPage(harness.folder, two, 'turning', '--auto-turn');
  pages.turningOne = packPage(harness.folder, one, 'turning-one', '--auto-turn');
});

// A page at `view` under the test's clock; run(steps) lets that many motion steps pass.
async function session(address, view = '0,10,0,1', options = {}) {
  const opened = await openPage(harness.browser, view === null ? address : `${address}#view=${view}`, { fakeClock: true, ...options });
  const { page } = opened;
  const run = async (steps) => {
    await page.clock.runFor(1); // a motion starts with a step at once
    if (steps > 1) await page.clock.runFor(STEP_MS * (steps - 1));
  };
  const view_ = () => shownView(page);
  const cursor = () => page.evaluate(() => document.getElementById('zvo-view').style.cursor);
  return { ...opened, run, view: view_, cursor, close: () => opened.context.close() };
}

const near = (actual, expected, what, tolerance = 1e-3) =>
  assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} instead of ${expected}`);

describe('keys', () => {
  test('every key of the viewer moves the view by its signs, one degree a step at first', async () => {
    const s = await session(pages.two);
    try {
      for (const [i, [code, panSign, tiltSign, zoomSign]] of facts.bindings.entries()) {
        // Two spellings of one view, so that each is a new address.
        await s.page.evaluate((hash) => {
          location.hash = hash;
        }, i % 2 === 0 ? '#view=-0,10,0,1' : '#view=0,10,0,1');
        await s.page.clock.runFor(20);
        const key = keyName(code);
        await s.page.keyboard.down(key);
        await s.run(6);
        assert.equal(await s.cursor(), 'none', `${key}: the cursor hides while a key is held`);
        await s.page.keyboard.up(key);
        await s.page.clock.runFor(STEP_MS * 3); // released: no more steps
        const v = await s.view();
        near(v.pan, 6 * panSign, `${key} pan`);
        near(v.tilt, 10 + 6 * tiltSign, `${key} tilt`);
        near(v.zoom, Math.exp((zoomSign * 6 * 0.5) / DEGREE), `${key} zoom`, 1e-6);
        near(v.roll, 0, `${key} roll`);
      }
    } finally {
      await s.close();
    }
  });

  test('a held key speeds up as the viewer ramps: 1 degree a step for half a second, then up to 20', async () => {
    const s = await session(pages.two, '0,0,0,1');
    try {
      await s.page.keyboard.down('ArrowRight');
      let previous = 0;
      for (const [ms, factor] of facts.ramp) {
        await s.page.clock.runFor(ms === 0 ? 1 : STEP_MS);
        const { pan } = await s.view();
        const step = (((pan - previous) % 360) + 360) % 360; // pan wraps at 180 degrees
        near(step, factor, `step at ${ms} ms`, 1e-3);
        previous = pan;
      }
      assert.equal(facts.ramp.at(-1)[1], 20);
    } finally {
      await s.close();
    }
  });

  test('space and the right button return to the default view; unmapped keys move nothing', async () => {
    const s = await session(pages.two, '50,20,0,1.5');
    try {
      await s.page.keyboard.press('Space');
      await s.page.clock.runFor(20);
      assert.deepEqual(await s.view(), { pan: 0, tilt: 0, roll: 0, zoom: 1 });
      for (const key of ['Digit5', 'Shift', 'KeyQ']) {
        await s.page.keyboard.down(key);
        await s.run(5);
        assert.equal(await s.cursor(), 'none', key);
        await s.page.keyboard.up(key);
        assert.deepEqual(await s.view(), { pan: 0, tilt: 0, roll: 0, zoom: 1 }, key);
      }
      await s.page.evaluate(() => {
        location.hash = '#view=50,20,0,1.5';
      });
      await s.page.mouse.click(100, 100, { button: 'right' });
      await s.page.clock.runFor(20);
      assert.deepEqual(await s.view(), { pan: 0, tilt: 0, roll: 0, zoom: 1 });
    } finally {
      await s.close();
    }
  });

  test('a second key while one is held, or a key while dragging, is ignored', async () => {
    const s = await session(pages.two, '0,0,0,1');
    try {
      await s.page.keyboard.down('ArrowRight');
      await s.page.keyboard.down('ArrowUp');
      await s.run(4);
      await s.page.keyboard.up('ArrowUp'); // not the key that started the motion
      await s.page.clock.runFor(STEP_MS);
      await s.page.keyboard.up('ArrowRight');
      near((await s.view()).pan, 5, 'pan after 5 steps of the first key');
      near((await s.view()).tilt, 0, 'the second key moved nothing');

      await s.page.mouse.move(600, 240);
      await s.page.mouse.down();
      await s.page.keyboard.down('ArrowUp');
      await s.run(3);
      await s.page.keyboard.up('ArrowUp');
      await s.page.mouse.up();
      near((await s.view()).tilt, 0, 'the key while dragging moved nothing');
    } finally {
      await s.close();
    }
  });
});

describe('mouse', () => {
  // A press at (x, y) of the 640 x 480 view, held for 10 steps: the joystick turns by
  // 0.16 fx|fx| and 0.16 fy|fy| per step over the scale and zoom; the centre area zooms.
  const g = 511 / 512;
  const turn = (f) => ((0.16 * f * Math.abs(f)) / g) * DEGREE * 10;
  const cases = [
    ['right of the centre', 600, 240, turn(280 / 320), 0, 1],
    ['left of the centre', 40, 240, -turn(280 / 320), 0, 1],
    ['above the centre: looks up', 320, 20, 0, -turn(220 / 240), 1],
    ['below the centre: looks down', 320, 460, 0, turn(220 / 240), 1],
    ['up and right', 560, 60, turn(240 / 320), -turn(180 / 240), 1],
    ['the centre area above the line: zooms in', 320, 230, 0, 0, Math.exp((10 * 0.5) / DEGREE)],
    ['the exact centre: zooms in', 320, 240, 0, 0, Math.exp((10 * 0.5) / DEGREE)],
    ['the centre area below the line: zooms out', 330, 260, 0, 0, Math.exp((-10 * 0.5) / DEGREE)],
  ];
  for (const [what, x, y, pan, tilt, zoom] of cases) {
    test(`a drag from ${what}`, async () => {
      const s = await session(pages.two, '0,0,0,1');
      try {
        await s.page.mouse.move(x, y);
        await s.page.mouse.down();
        await s.run(10);
        await s.page.mouse.up();
        await s.page.clock.runFor(STEP_MS * 3);
        const v = await s.view();
        near(v.pan, pan, 'pan');
        near(v.tilt, tilt, 'tilt');
        near(v.zoom, zoom, 'zoom', 1e-5);
      } finally {
        await s.close();
      }
    });
  }

  test('the press point decides for the whole drag: zooming goes on outside the centre area', async () => {
    const s = await session(pages.two, '0,0,0,1');
    try {
      await s.page.mouse.move(320, 230);
      await s.page.mouse.down();
      await s.run(2);
      await s.page.mouse.move(620, 20);
      await s.run(2);
      await s.page.mouse.up();
      const v = await s.view();
      near(v.pan, 0, 'pan');
      assert.ok(v.zoom > Math.exp(3 * 0.5 / DEGREE), `zoom ${v.zoom}`);
    } finally {
      await s.close();
    }
  });

  const cursors = [
    [330, 220, 'zoom-in'],
    [330, 270, 'zoom-out'],
    [630, 240, 'e-resize'],
    [620, 10, 'ne-resize'],
    [320, 5, 'n-resize'],
    [10, 10, 'nw-resize'],
    [5, 240, 'w-resize'],
    [10, 470, 'sw-resize'],
    [320, 475, 's-resize'],
    [630, 470, 'se-resize'],
  ];
  test('the cursor shows what a press would do', async () => {
    const s = await session(pages.two);
    try {
      for (const [x, y, cursor] of cursors) {
        await s.page.mouse.move(x, y);
        assert.equal(await s.cursor(), cursor, `at ${x},${y}`);
      }
    } finally {
      await s.close();
    }
  });
});

describe('wheel and touch', () => {
  test('the wheel zooms in away from the reader and out towards, within the zoom limits', async () => {
    const s = await session(pages.two, '0,0,0,1');
    try {
      await s.page.mouse.move(320, 240);
      await s.page.mouse.wheel(0, -100);
      await s.page.clock.runFor(20);
      const zoomedIn = (await s.view()).zoom;
      assert.ok(zoomedIn > 1.1 && zoomedIn < 1.25, `one notch up: ${zoomedIn}`);
      await s.page.mouse.wheel(0, 100);
      await s.page.clock.runFor(20);
      near((await s.view()).zoom, 1, 'one notch back');
      for (let i = 0; i < 30; i += 1) await s.page.mouse.wheel(0, -100);
      await s.page.clock.runFor(20);
      near((await s.view()).zoom, 2.8 * (511 / 512), 'the largest zoom', 1e-5);
    } finally {
      await s.close();
    }
  });

  // Touches through the browser's DevTools protocol: one finger moves the picture with
  // it, two fingers also zoom by their change of distance.
  test('one finger drags the picture with it and two fingers pinch', async () => {
    const s = await session(pages.two, '0,0,0,1', { hasTouch: true });
    try {
      const cdp = await s.context.newCDPSession(s.page);
      const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map(([x, y], id) => ({ x, y, id })) });
      await touch('touchStart', [[300, 240]]);
      for (let x = 310; x <= 400; x += 10) await touch('touchMove', [[x, 200 + (x - 300) / 2]]);
      await touch('touchEnd', []);
      await s.page.clock.runFor(20);
      let v = await s.view();
      near(v.pan, -(100 / 511) * DEGREE, 'right: the view turns left', 1e-2);
      near(v.tilt, -(10 / 511) * DEGREE, 'down: the view looks up', 1e-2);

      await touch('touchStart', [[270, 240], [370, 240]]);
      for (let d = 60; d <= 100; d += 10) await touch('touchMove', [[320 - d, 240], [320 + d, 240]]);
      await touch('touchEnd', []);
      await s.page.clock.runFor(20);
      v = await s.view();
      near(v.zoom, 2, 'fingers twice as far apart', 1e-3);
    } finally {
      await s.close();
    }
  });
});

describe('limits and automatic turning', () => {
  const cases = [
    ['two', '200,0,0,1', { pan: -160, tilt: 0, zoom: 1 }],
    ['two', '0,120,0,1', { pan: 0, tilt: 90, zoom: 1 }],
    ['two', '0,0,0,100', { pan: 0, tilt: 0, zoom: 2.8 * (511 / 512) }],
    ['two', '0,0,0,0.1', { pan: 0, tilt: 0, zoom: 0.5 / (511 / 512) }],
    ['one', '120,0,0,1', { pan: 90, tilt: 0, zoom: 1 }],
    ['limited', '0,0,0,2', { pan: 0, tilt: 0, zoom: 1.2 }],
    ['limited', '0,0,0,0.6', { pan: 0, tilt: 0, zoom: 0.8 }],
    ['wide', '0,0,0,0.1', { zoom: 0.2 }],
    ['widest', '0,0,0,0.01', { zoom: 0.5 / (511 / 512) / 3 }],
  ];
  for (const [name, view, expected] of cases) {
    test(`${name}: ${view} is shown as ${JSON.stringify(expected)}`, async () => {
      const s = await session(pages[name], view);
      try {
        const v = await s.view();
        for (const key of Object.keys(expected)) near(v[key], expected[key], key, 1e-4);
      } finally {
        await s.close();
      }
    });
  }

  test('automatic turning pans with a nod until the first key, and stays stopped', async () => {
    const s = await session(pages.turning, null);
    try {
      // The turning began while the page loaded: count from here.
      const start = await s.view();
      await s.page.clock.runFor(STEP_MS * 40);
      const turning = await s.view();
      // A step that was due as the start was read may land inside the 40: count the steps
      // the pan made, then hold pan and nod to that count.
      const steps = Math.round((turning.pan - start.pan) / (0.01 * DEGREE));
      assert.ok(steps === 40 || steps === 41, `${steps} steps of automatic turning instead of 40`);
      near(turning.pan - start.pan, 0.01 * steps * DEGREE, 'pan', 1e-2);
      const phase = Math.asin(start.tilt / DEGREE) + 0.011 * steps;
      assert.ok(phase < Math.PI / 2, 'the nod has not turned back yet');
      near(turning.tilt, Math.sin(phase) * DEGREE, 'tilt', 1e-2);
      await s.page.keyboard.press('KeyQ');
      await s.page.clock.runFor(STEP_MS * 20);
      const stopped = await s.view();
      near(stopped.pan, turning.pan, 'pan after the key', 0.6);
      assert.deepEqual(await s.view(), stopped);
    } finally {
      await s.close();
    }
  });

  test('automatic turning does nothing on a single hemisphere', async () => {
    const s = await session(pages.turningOne, null);
    try {
      await s.run(20);
      assert.deepEqual(await s.view(), { pan: 0, tilt: 0, roll: 0, zoom: 1 });
    } finally {
      await s.close();
    }
  });
});
