// A photo whose JPEG carries a colour profile is shown with its colours as stored, as
// the viewer shows them (it reads no profile): its page draws what the page of the same
// photo without the profile draws. The profile swaps the red and green primaries, so a
// page that let the browser convert the colours would show them swapped.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { before, test } from 'node:test';
import { decodePng, meanDifference, openPage, packPage, pageSession, viewerFactsPath } from './support.mjs';

const harness = pageSession();
const pages = {};

// An RGB display profile (version 2) with swapped red and green primaries and a gamma
// of 2.2, as the bytes of APP2 segments carry it.
function swappingProfile() {
  const s15 = (v) => Math.round(v * 65536);
  const xyz = (x, y, z) => ['XYZ ', 0, s15(x), s15(y), s15(z)];
  const curve = ['curv', 0, 1, 0x02330000]; // one entry: gamma 2.2 (u8.8), then padding
  const tags = [
    ['rXYZ', xyz(0.3851, 0.7169, 0.0971)], // sRGB's green
    ['gXYZ', xyz(0.4361, 0.2225, 0.0139)], // sRGB's red
    ['bXYZ', xyz(0.1431, 0.0606, 0.7141)],
    ['wtpt', xyz(0.9642, 1.0, 0.8249)],
    ['rTRC', curve],
    ['gTRC', curve],
    ['bTRC', curve],
  ];
  const words = (items) => items.flatMap((w) => (typeof w === 'string' ? [...w].map((c) => c.charCodeAt(0)) : [w >>> 24, (w >>> 16) & 255, (w >>> 8) & 255, w & 255]));
  const bodies = tags.map(([, body]) => words(body));
  const tableSize = 4 + 12 * tags.length;
  let offset = 128 + tableSize;
  const table = [tags.length];
  tags.forEach(([name], k) => {
    table.push(name, offset, bodies[k].length);
    offset += bodies[k].length;
  });
  const header = words([offset, 0, 0x02100000, 'mntr', 'RGB ', 'XYZ ', 0, 0, 0, 'acsp', 0, 0, 0, 0, 0, 0, 0, s15(0.9642), s15(1.0), s15(0.8249), 0]);
  const profile = [...header, ...new Array(128 - header.length).fill(0), ...words(table), ...bodies.flat()];
  const body = [...[...'ICC_PROFILE'].map((c) => c.charCodeAt(0)), 0, 1, 1, ...profile];
  return [0xff, 0xe2, (body.length + 2) >> 8, (body.length + 2) & 255, ...body];
}

before(() => {
  const plain = path.join(harness.folder, 'plain.jpg');
  execFileSync(viewerFactsPath, ['photo', '1024', '512', plain]);
  const bytes = readFileSync(plain);
  const profiled = path.join(harness.folder, 'profiled.jpg');
  writeFileSync(profiled, Buffer.concat([bytes.subarray(0, 2), Buffer.from(swappingProfile()), bytes.subarray(2)]));
  pages.plain = packPage(harness.folder, plain, 'plain');
  pages.profiled = packPage(harness.folder, profiled, 'profiled');
});

test('a colour profile in the photo changes nothing the page shows', async () => {
  const frames = {};
  for (const [name, address] of Object.entries(pages)) {
    const { page, context, problems } = await openPage(harness.browser, `${address}#view=30,-10,0,1`);
    try {
      await page.waitForFunction(() => document.documentElement.dataset.detail === 'mipmapped');
      frames[name] = decodePng(await page.locator('#zvo-view').screenshot());
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  }
  const difference = meanDifference(frames.profiled, frames.plain);
  assert.ok(difference < 0.5, `the profiled photo's page differs by ${difference.toFixed(2)} a component`);
});
