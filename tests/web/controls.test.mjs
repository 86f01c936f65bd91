// The page's controls as page users expect them: zoom buttons beside the full-screen
// button, labelled, pressed by pointer or by keyboard (Tab to reach them, Enter or
// space to press); the title shown as text whatever it holds; and on touch devices a
// button to look around by turning the device, off until pressed, asking permission
// where the browser wants that, driven here by dispatched deviceorientation events.
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { demoPicture, openPage, packPage, pageSession, shownView } from './support.mjs';

const BUTTON_STEP = Math.exp(0.3); // a zoom button: two wheel notches
const TITLE = `</script><script>window.injected = true</script> "double" 'single' & @PARAMETERS@`;

const harness = pageSession();
let address;
before(async () => {
  address = packPage(harness.folder, demoPicture(harness.folder), 'demo', '--title', TITLE);
});

const near = (actual, expected, what, tolerance = 1e-3) =>
  assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} instead of ${expected}`);

async function afterFrame(page) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

describe('buttons', () => {
  test('zoom in and out by pointer, labelled for screen readers, beside full screen', async () => {
    const { page, context, problems } = await openPage(harness.browser, `${address}#view=0,0,0,1`);
    try {
      for (const [id, label] of [['zvo-zoom-in', 'Zoom in'], ['zvo-zoom-out', 'Zoom out'], ['zvo-full-screen', 'Full screen']]) {
        assert.ok(await page.isVisible(`#${id}`), id);
        assert.equal(await page.getAttribute(`#${id}`, 'aria-label'), label);
        const box = await page.locator(`#${id}`).boundingBox();
        assert.ok(box.width >= 44 && box.height >= 44, `${id} is large enough to touch: ${box.width} x ${box.height}`);
      }
      await page.click('#zvo-zoom-in');
      await afterFrame(page);
      near((await shownView(page)).zoom, BUTTON_STEP, 'zoomed in');
      await page.click('#zvo-zoom-out');
      await page.click('#zvo-zoom-out');
      await afterFrame(page);
      near((await shownView(page)).zoom, 1 / BUTTON_STEP, 'zoomed out twice');
      assert.equal(await page.evaluate(() => document.activeElement.id), '', 'a pointer press leaves no focus on the button');
      await page.keyboard.press('Space');
      await afterFrame(page);
      near((await shownView(page)).zoom, 1, 'space is the default view again');
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test('reachable by keyboard: Tab to a button, Enter and space press it and keep the focus', async () => {
    const { page, context } = await openPage(harness.browser, `${address}#view=0,0,0,1`);
    try {
      const focused = [];
      for (let i = 0; i < 3; i += 1) {
        await page.keyboard.press('Tab');
        focused.push(await page.evaluate(() => document.activeElement.id));
      }
      assert.deepEqual(focused, ['zvo-zoom-in', 'zvo-zoom-out', 'zvo-full-screen'], 'in order');
      await page.keyboard.press('Shift+Tab');
      await page.keyboard.press('Shift+Tab');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'zvo-zoom-in');
      await page.keyboard.press('Enter');
      await page.keyboard.press(' ');
      await afterFrame(page);
      near((await shownView(page)).zoom, BUTTON_STEP * BUTTON_STEP, 'Enter and space each zoomed in, space did not reset the view');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'zvo-zoom-in', 'the focus stays');
      // The arrow keys still turn the view while a button has the focus.
      await page.keyboard.down('ArrowRight');
      await page.waitForFunction(() => Number(document.getElementById('zvo-view').dataset.view.split(',')[0]) > 2);
      await page.keyboard.up('ArrowRight');
    } finally {
      await context.close();
    }
  });

  test('the title is shown as text, never as markup', async () => {
    const { page, context, problems } = await openPage(harness.browser, address);
    try {
      assert.equal(await page.title(), TITLE);
      assert.equal(await page.textContent('#zvo-title'), TITLE);
      assert.ok(await page.isVisible('#zvo-title'));
      assert.equal(await page.evaluate(() => window.injected), undefined, 'nothing of the title ran');
      assert.equal(await page.evaluate(() => document.querySelectorAll('script').length), 4, "the page's own scripts only");
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});

// Turning the device: alpha about the vertical, beta about the device's width, gamma
// about its length. Held upright (beta 90) the camera looks at the horizon; tipped
// back to beta 45 it looks 45 degrees down; turned left by alpha 30 the view pans 30
// degrees left of where it was.
describe('looking around by turning the device', () => {
  async function touchPage(permission = null) {
    const context = await harness.browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
    const page = await context.newPage();
    if (permission !== null) {
      await page.addInitScript((answer) => {
        window.permissionAsked = 0;
        DeviceOrientationEvent.requestPermission = async () => {
          window.permissionAsked += 1;
          return answer;
        };
      }, permission);
    }
    await page.goto(`${address}#view=20,0,0,1`);
    await page.waitForFunction(() => document.documentElement.dataset.detail === 'mipmapped');
    const turn = async (alpha, beta, gamma) => {
      await page.evaluate(
        ([a, b, g]) => window.dispatchEvent(new DeviceOrientationEvent('deviceorientation', { alpha: a, beta: b, gamma: g })),
        [alpha, beta, gamma],
      );
      await afterFrame(page);
      return shownView(page);
    };
    return { page, context, turn };
  }

  test('off until asked for; then the view follows the device; off again when pressed again', async () => {
    const { page, context, turn } = await touchPage();
    try {
      assert.ok(await page.isVisible('#zvo-orientation'));
      assert.equal(await page.getAttribute('#zvo-orientation', 'aria-pressed'), 'false');
      assert.deepEqual(await turn(0, 45, 0), { pan: 20, tilt: 0, roll: 0, zoom: 1 }, 'not yet asked for');
      await page.tap('#zvo-orientation');
      // The browser may first be asked for its permission.
      await page.waitForSelector('#zvo-orientation[aria-pressed="true"]');
      let v = await turn(0, 90, 0);
      near(v.pan, 20, 'the first reading keeps the pan');
      near(v.tilt, 0, 'upright: the horizon');
      near(v.roll, 0, 'upright: level');
      v = await turn(0, 45, 0);
      near(v.tilt, 45, 'tipped back: looking down');
      near(v.pan, 20, 'tipped back: the same pan');
      v = await turn(30, 90, 0);
      near(v.pan, -10, 'turned left');
      near(v.tilt, 0, 'turned left: the horizon');
      // On its side, its top to the left, facing the same way (alpha 90, beta 0,
      // gamma -90): the screen's up points left, a quarter turn of roll.
      v = await turn(90, 0, -90);
      near(v.roll, 90, 'on its side: roll', 1e-2);
      near(v.tilt, 0, 'on its side: the horizon', 1e-2);
      near(v.pan, 20, 'on its side: the same pan', 1e-2);
      await page.tap('#zvo-orientation');
      assert.equal(await page.getAttribute('#zvo-orientation', 'aria-pressed'), 'false');
      const off = await shownView(page);
      assert.deepEqual(await turn(90, 10, 0), off, 'off again');
    } finally {
      await context.close();
    }
  });

  test('where the browser asks for permission, the press asks; a refusal leaves it off', async () => {
    for (const [answer, pressed] of [['denied', 'false'], ['granted', 'true']]) {
      const { page, context, turn } = await touchPage(answer);
      try {
        assert.equal(await page.evaluate(() => window.permissionAsked), 0, `${answer}: not asked before the press`);
        await page.tap('#zvo-orientation');
        await page.waitForFunction(() => window.permissionAsked === 1);
        await afterFrame(page);
        assert.equal(await page.getAttribute('#zvo-orientation', 'aria-pressed'), pressed, answer);
        const v = await turn(0, 45, 0);
        near(v.tilt, answer === 'granted' ? 45 : 0, `${answer}: tilt`);
      } finally {
        await context.close();
      }
    }
  });

  test('not offered without a touch screen', async () => {
    const { page, context } = await openPage(harness.browser, address);
    try {
      assert.equal(await page.isVisible('#zvo-orientation'), false);
    } finally {
      await context.close();
    }
  });
});
