// The page stands alone: opened from file:// it asks for nothing but itself and its own
// data: picture (the browser's DevTools protocol sees every request), its policy stops
// any attempt to reach a network, and where it cannot show the picture it says why in
// one line.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { before, describe, test } from 'node:test';
import { demoPicture, launchBrowser, openPage, packPage, pageSession, recordRequests } from './support.mjs';

const harness = pageSession();
let demo;
before(async () => {
  demo = packPage(harness.folder, demoPicture(harness.folder), 'demo', '--auto-turn');
});

describe('offline', () => {
  test('opened from file://, the page requests only itself and data: addresses', async () => {
    const context = await harness.browser.newContext({ viewport: { width: 640, height: 480 } });
    const page = await context.newPage();
    const requested = await recordRequests(context, page);
    const problems = [];
    page.on('console', (m) => m.type() === 'error' && problems.push(m.text()));
    await page.goto(demo);
    await page.waitForFunction(() => Number(document.documentElement.dataset.frames ?? 0) > 2); // turning
    await page.mouse.move(600, 240);
    await page.mouse.down();
    await page.mouse.up();
    await page.locator('#zvo-full-screen').click();
    await page.waitForTimeout(300);
    await context.close();
    assert.ok(requested.includes(demo), `the page itself: ${requested}`);
    assert.ok(requested.some((url) => url.startsWith('data:image/jpeg')), 'the picture, from the page itself');
    for (const url of requested) assert.ok(url === demo || url.startsWith('data:'), `requested ${url.slice(0, 80)}`);
    assert.deepEqual(problems, [], 'no policy violation and no error while the page works');
  });

  test("the page's policy blocks every way out", async () => {
    const { page, context } = await openPage(harness.browser, demo);
    try {
      const blocked = await page.evaluate(async () => {
        const violations = [];
        document.addEventListener('securitypolicyviolation', (e) => violations.push(e.effectiveDirective));
        const fetched = await fetch('http://127.0.0.1:9/').then(
          () => 'fetched',
          () => 'refused',
        );
        const image = new Image();
        image.src = 'http://127.0.0.1:9/picture.png';
        await new Promise((resolve) => setTimeout(resolve, 300));
        return { fetched, violations };
      });
      assert.equal(blocked.fetched, 'refused');
      for (const directive of ['connect-src', 'img-src']) assert.ok(blocked.violations.includes(directive), JSON.stringify(blocked));
    } finally {
      await context.close();
    }
  });
});

describe('what the page cannot show, it says in one line', () => {
  test('a picture the browser cannot decode', async () => {
    // zvo pack refuses such a payload: the page's picture is spoilt afterwards.
    const address = packPage(harness.folder, demoPicture(harness.folder), 'undecodable');
    const file = fileURLToPath(address);
    writeFileSync(file, readFileSync(file, 'utf8').replace(/base64,[^"]*"/, `base64,${'A'.repeat(4096)}"`));
    const { page, context } = await openPage(harness.browser, address);
    try {
      assert.equal(await page.textContent('#zvo-message'), 'The picture in this page cannot be decoded.');
      assert.equal(await page.isVisible('#zvo-view'), false);
    } finally {
      await context.close();
    }
  });

  test('a browser without WebGL', async () => {
    const plain = await launchBrowser(['--disable-webgl']);
    try {
      const { page } = await openPage(plain, demo);
      assert.equal(await page.textContent('#zvo-message'), 'This page needs WebGL, which this browser does not offer.');
    } finally {
      await plain.close();
    }
  });
});
