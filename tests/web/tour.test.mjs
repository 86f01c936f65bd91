// The page of a tour: zvo pack --target html --image tour.json holds three scenes (two
// .zvo files of the demo turned two ways, one equirectangular photo), each with green
// marks painted at its hot spots' directions. Each hot spot is drawn where
// zvo render --exact shows its direction (within 2 pixels); clicks follow links at
// their target views, Backspace comes back, notes show their text, the keyboard reaches
// every hot spot in view, Ctrl+click tells the pointed direction, and hostile texts
// stay text.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { before, describe, test } from 'node:test';
import { decodePng, openPage, pageSession, recordRequests, showView, shownView, viewerFactsPath, zvo } from './support.mjs';

const HOSTILE_TITLE = 'The hall </script><script>alert(1)</script> "q" \'a\' <b>&amp;</b>';
const HOSTILE_NOTE = 'A <b>note</b> & <img src=x onerror=alert(2)> </script>';

// Each scene: its picture (how it is made) and its hot spots.
const SCENES = {
  hall: {
    make: ['marked', 'hall.zvo', '0'],
    panorama: 'hall.zvo',
    spots: [
      { type: 'scene', yaw: 90, pitch: 30, text: 'Garden', sceneId: 'garden', targetYaw: -60, targetPitch: 10, targetHfov: 90 },
      { type: 'info', yaw: -40, pitch: -10, text: HOSTILE_NOTE, URL: 'https://example.org/a?b=<c>' },
      { type: 'scene', yaw: 15, pitch: 5, text: 'Cellar', sceneId: 'cellar' },
      { type: 'info', yaw: 160, pitch: 20, text: 'Behind', URL: 'javascript:alert(3)' },
    ],
  },
  garden: {
    make: ['marked-photo', 'garden.jpg', '2048'],
    panorama: 'garden.jpg',
    spots: [
      { type: 'scene', yaw: 0, pitch: 0, text: 'Back in', sceneId: 'hall' },
      { type: 'info', yaw: -120, pitch: 40, text: 'Sky' },
    ],
  },
  cellar: {
    make: ['marked', 'cellar.zvo', '180'],
    panorama: 'cellar.zvo',
    spots: [{ type: 'scene', yaw: 45, pitch: -20, text: 'Up', sceneId: 'hall' }],
  },
};
const SCENE_INDEX = { hall: 0, garden: 1, cellar: 2 };

// Views (pan, tilt, roll in degrees, zoom) where each scene's hot spots are checked.
const VIEWS = [
  ['hall', [0, 0, 0, 1]],
  ['hall', [60, -20, 0, 1.4]],
  ['hall', [-30, 5, 0, 0.8]],
  ['hall', [150, -10, 0, 1]],
  ['garden', [-60, -20, 0, 0.5]],
  ['garden', [10, 5, 0, 0.8]],
  ['garden', [0, 0, 0, 1.5]],
  ['cellar', [40, 10, 0, 1]],
  ['cellar', [60, 25, 0, 2]],
];

const harness = pageSession();
const file = (name) => path.join(harness.folder, name);
let address;

function tourText() {
  const scenes = {};
  for (const [id, scene] of Object.entries(SCENES)) {
    scenes[id] = { title: id === 'hall' ? HOSTILE_TITLE : `The ${id}`, panorama: scene.panorama, hotSpots: scene.spots };
  }
  scenes.garden.yaw = 30;
  return JSON.stringify({ default: { firstScene: 'hall', hfov: 100 }, scenes });
}

before(async () => {
  for (const scene of Object.values(SCENES)) {
    execFileSync(viewerFactsPath, [scene.make[0], file(scene.make[1]), scene.make[2], ...scene.spots.map((s) => `${s.yaw},${s.pitch}`)]);
  }
  zvo('make', file('garden.jpg'), '-o', file('garden.zvo'), '--force');
  writeFileSync(file('tour.json'), tourText());
  zvo('pack', '--target', 'html', '--image', file('tour.json'), '--force', '-o', file('tour.html'));
  address = pathToFileURL(file('tour.html')).href;
});

const sceneShown = (page) => page.evaluate(() => Number(document.documentElement.dataset.scene ?? -1));
const waitForScene = (page, index) =>
  page.waitForFunction((n) => document.documentElement.dataset.scene === String(n) && document.getElementById('zvo-fade').style.opacity !== '1', index);

// The hot spots shown: their index and the centre of their button (CSS pixels).
function shownSpots(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('#zvo-spots .zvo-spot')]
      .filter((b) => !b.hidden)
      .map((b) => {
        const r = b.getBoundingClientRect();
        return { index: Number(b.dataset.spot), x: r.left + r.width / 2, y: r.top + r.height / 2 };
      }),
  );
}

// The centre of the green pixels within `reach` of (x, y) in a decoded frame, or null.
function greenNear(frame, x, y, reach = 24) {
  let sx = 0, sy = 0, n = 0;
  for (let row = Math.max(0, Math.floor(y - reach)); row < Math.min(frame.height, y + reach); row += 1) {
    for (let column = Math.max(0, Math.floor(x - reach)); column < Math.min(frame.width, x + reach); column += 1) {
      const [r, g, b] = frame.rgb.subarray((row * frame.width + column) * 3);
      if (g > 180 && r < 80 && b < 80) {
        sx += column + 0.5;
        sy += row + 0.5;
        n += 1;
      }
    }
  }
  return n === 0 ? null : { x: sx / n, y: sy / n, n };
}

async function goToScene(page, id) {
  if ((await sceneShown(page)) === SCENE_INDEX[id]) return;
  // Every scene links back to the hall; the hall links to both others.
  if ((await sceneShown(page)) !== 0) {
    await page.keyboard.press('Backspace');
    await waitForScene(page, 0);
  }
  if (id === 'hall') return;
  const spot = id === 'garden' ? 0 : 2;
  const { yaw, pitch } = SCENES.hall.spots[spot];
  await showView(page, [yaw, -pitch, 0, 1]);
  await page.locator(`#zvo-spots [data-spot="${spot}"]`).click();
  await waitForScene(page, SCENE_INDEX[id]);
}

describe('tour page', () => {
  test('hot spots are drawn where zvo render --exact shows their directions', async () => {
    const { page, context, problems } = await openPage(harness.browser, address);
    let checked = 0;
    let worst = 0;
    for (const [id, view] of VIEWS) {
      await goToScene(page, id);
      await showView(page, view);
      const shown = await shownView(page);
      const reference = file(`${id}-reference.png`);
      const picture = id === 'garden' ? file('garden.zvo') : file(SCENES[id].panorama);
      zvo('render', picture, '--exact', '--size', '640x480', '--view', [shown.pan, shown.tilt, shown.roll, shown.zoom].join(','), '-o', reference, '--force');
      const frame = decodePng(readFileSync(reference));
      const spots = await shownSpots(page);
      // Every mark the reference shows well inside the frame has its hot spot there.
      for (const spot of spots) {
        const green = greenNear(frame, spot.x, spot.y);
        assert.ok(green !== null && green.n >= 4, `${id} ${view}: no mark near hot spot ${spot.index} at ${spot.x}, ${spot.y}`);
        const off = Math.hypot(green.x - spot.x, green.y - spot.y);
        assert.ok(off <= 2, `${id} ${view}: hot spot ${spot.index} drawn ${off.toFixed(2)} px from its direction`);
        checked += 1;
        worst = Math.max(worst, off);
      }
      for (const [k, s] of SCENES[id].spots.entries()) {
        if (spots.some((p) => p.index === k)) continue;
        // A hot spot not shown has no mark in view (but at the very edges).
        const hidden = await page.evaluate((n) => document.querySelector(`#zvo-spots [data-spot="${n}"]`).hidden, k);
        assert.ok(hidden, `${id}: hot spot ${k} (${s.yaw}, ${s.pitch})`);
      }
    }
    assert.ok(checked >= 10, `only ${checked} hot spots were in view`);
    console.log(`# ${checked} hot spots, at most ${worst.toFixed(2)} px from their directions`);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a link follows at its target view, Backspace comes back at the view left', async () => {
    const { page, context } = await openPage(harness.browser, address);
    assert.equal(await sceneShown(page), 0);
    await showView(page, [80, -25, 0, 1.2]);
    const left = await shownView(page);
    const began = Date.now();
    await page.locator('#zvo-spots [data-spot="0"]').click();
    // During the zoom and fade the marks are hidden (they would not fade).
    if ((await sceneShown(page)) === 0) assert.deepEqual(await shownSpots(page), []);
    await waitForScene(page, 1);
    const took = Date.now() - began;
    const v = await shownView(page);
    // targetYaw -60, targetPitch 10 (our tilt -10), targetHfov 90 across 640 pixels.
    const photoScale = 511;
    assert.ok(Math.abs(v.pan + 60) < 0.01 && Math.abs(v.tilt + 10) < 0.01, `${JSON.stringify(v)}`);
    assert.ok(Math.abs(v.zoom - 320 / Math.tan(Math.PI / 4) / photoScale) < 1e-4, `${v.zoom}`);
    assert.equal(await page.locator('#zvo-title').textContent(), 'The garden');
    assert.ok(took < 5000, `${took} ms`);
    await page.keyboard.press('Backspace');
    await waitForScene(page, 0);
    const back = await shownView(page);
    for (const key of ['pan', 'tilt', 'zoom']) assert.ok(Math.abs(back[key] - left[key]) < 1e-3, `${key}: ${back[key]} against ${left[key]}`);
    // A link without a target view opens the scene's own; Backspace with no way back stays.
    await showView(page, [15, -5, 0, 1]);
    await page.locator('#zvo-spots [data-spot="2"]').click();
    await waitForScene(page, 2);
    const own = await shownView(page);
    assert.ok(Math.abs(own.pan) < 0.01 && Math.abs(own.tilt) < 0.01 && Math.abs(own.zoom - 320 / Math.tan((50 * Math.PI) / 180) / 255) < 1e-4, JSON.stringify(own));
    await page.keyboard.press('Backspace');
    await waitForScene(page, 0);
    await page.keyboard.press('Backspace');
    await page.waitForTimeout(200);
    assert.equal(await sceneShown(page), 0);
    await context.close();
  });

  test('notes show their text as text; only an http or https address opens, on its click', async () => {
    const { page, context } = await openPage(harness.browser, address);
    await page.evaluate(() => {
      window.opened = [];
      window.open = (...args) => window.opened.push(args);
    });
    assert.equal(await page.locator('#zvo-title').textContent(), HOSTILE_TITLE);
    assert.equal(await page.locator('#zvo-title *').count(), 0);
    assert.equal(await page.evaluate(() => document.title), `${HOSTILE_TITLE} - tour`);
    await showView(page, [-40, 10, 0, 1]);
    const note = page.locator('#zvo-spots [data-spot="1"]');
    assert.equal(await note.getAttribute('aria-label'), HOSTILE_NOTE);
    await note.click();
    assert.equal(await page.locator('#zvo-box').isVisible(), true);
    assert.equal(await page.locator('#zvo-box-text').textContent(), HOSTILE_NOTE);
    assert.equal(await page.locator('#zvo-box img, #zvo-box b, #zvo-spots img').count(), 0);
    assert.deepEqual(await page.evaluate(() => window.opened), []);
    await page.locator('#zvo-box-address').click();
    assert.deepEqual(await page.evaluate(() => window.opened), [['https://example.org/a?b=<c>', '_blank', 'noopener,noreferrer']]);
    // A click beside the box closes it; the javascript: note has no address to click.
    await page.mouse.click(500, 400);
    assert.equal(await page.locator('#zvo-box').isVisible(), false);
    await showView(page, [160, -20, 0, 1]);
    await page.locator('#zvo-spots [data-spot="3"]').click();
    assert.equal(await page.locator('#zvo-box-text').textContent(), 'Behind');
    assert.equal(await page.locator('#zvo-box-address').isVisible(), false);
    assert.equal(await page.locator('a, [href^="javascript"]').count(), 0);
    assert.equal(await page.evaluate(() => window.opened.length), 1);
    await context.close();
  });

  test('Tab reaches every hot spot in view, in order, and Enter follows one', async () => {
    const { page, context } = await openPage(harness.browser, address);
    await showView(page, [40, -15, 0, 0.5]); // a wide view: 90,30 and 15,5 (and -40,-10) in view
    const inView = (await shownSpots(page)).map((s) => s.index).sort((a, b) => a - b);
    assert.ok(inView.length >= 2, `${inView}`);
    const reached = [];
    for (let k = 0; k < inView.length; k += 1) {
      await page.keyboard.press('Tab');
      reached.push(await page.evaluate(() => Number(document.activeElement?.dataset.spot ?? -1)));
    }
    assert.deepEqual(reached, inView);
    await page.keyboard.press('Shift+Tab');
    assert.equal(await page.evaluate(() => Number(document.activeElement?.dataset.spot ?? -1)), inView.at(-2));
    await page.locator('#zvo-spots [data-spot="2"]').focus();
    await page.keyboard.press('Enter');
    await waitForScene(page, 2);
    await context.close();
  });

  test('following links and opening notes requests nothing but the page and its data: pictures', async () => {
    const context = await harness.browser.newContext({ viewport: { width: 640, height: 480 } });
    const page = await context.newPage();
    const requested = await recordRequests(context, page);
    await page.goto(`${address}#view=90,-30,0,1`);
    await page.waitForFunction(() => document.documentElement.dataset.scene === '0');
    await page.locator('#zvo-spots [data-spot="0"]').click();
    await waitForScene(page, 1);
    await page.keyboard.press('Backspace');
    await waitForScene(page, 0);
    await showView(page, [-40, 10, 0, 1]);
    await page.locator('#zvo-spots [data-spot="1"]').click();
    assert.ok(requested.includes(address.replace(/#.*/, '')), 'the page itself is seen');
    assert.deepEqual(requested.filter((url) => url !== address.replace(/#.*/, '') && !url.startsWith('data:')), []);
    await context.close();
  });

  test('Ctrl+click tells the pointed direction in the tour file\'s degrees', async () => {
    const { page, context } = await openPage(harness.browser, address);
    const lines = [];
    page.on('console', (m) => m.type() === 'log' && lines.push(m.text()));
    const cases = [
      { view: [20, -10, 0, 1], at: [320, 240], line: '"yaw": 20.0, "pitch": 10.0' },
      { view: [-135, 30, 0, 1], at: [320, 240], line: '"yaw": -135.0, "pitch": -30.0' },
    ];
    for (const c of cases) {
      await showView(page, c.view);
      await page.keyboard.down('Control');
      await page.mouse.click(...c.at);
      await page.keyboard.up('Control');
      await page.waitForFunction((n) => !document.getElementById('zvo-box').hidden, null);
      assert.equal(await page.locator('#zvo-box-text').textContent(), c.line);
      assert.equal(lines.at(-1), c.line);
    }
    // Off the centre: the direction a hot spot has is the one a Ctrl+click on it gives.
    await showView(page, [60, -20, 0, 1.4]);
    const spot = (await shownSpots(page)).find((s) => s.index === 0);
    await page.evaluate(() => document.getElementById('zvo-spots').style.setProperty('display', 'none'));
    await page.keyboard.down('Control');
    await page.mouse.click(spot.x, spot.y);
    await page.keyboard.up('Control');
    const [, yaw, pitch] = /"yaw": (\S+), "pitch": (\S+)/.exec(lines.at(-1)).map(Number);
    assert.ok(Math.abs(yaw - 90) <= 0.3 && Math.abs(pitch - 30) <= 0.3, lines.at(-1));
    assert.equal(await sceneShown(page), 0);
    await context.close();
  });
});
