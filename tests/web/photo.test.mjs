// Photos as they are: zvo pack --target html --image PHOTO.jpg carries an
// equirectangular photo's own JPEG bytes and the page samples it directly, placed by
// its XMP (crop, pose, initial view) as the viewer and zvo make place it. Its views
// match zvo render --exact of zvo make of the same photo, and it is as sharp as an
// exact projection of the photo itself.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { before, describe, test } from 'node:test';
import { axesOf, DEGREES, viewMatrix } from '../../web/src/geometry.js';
import {
  decodePng, exactReference, meanDifference, onOverlay, openPage, overlayBoxes, packPage, pageSession, showView, shownView, viewerFactsPath, zvo,
} from './support.mjs';

const WIDTH = 640;
const HEIGHT = 480;

const xmp = (properties) =>
  '<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">' +
  '<rdf:Description rdf:about="" xmlns:GPano="http://ns.google.com/photos/1.0/panorama/" GPano:ProjectionType="equirectangular" ' +
  Object.entries(properties).map(([name, value]) => `GPano:${name}="${value}"`).join(' ') +
  '/></rdf:RDF></x:xmpmeta>';

// A whole panorama with a tilted pose and an initial view, and a band of it.
const PHOTOS = {
  posed: {
    size: [6000, 3000],
    xmp: {
      FullPanoWidthPixels: 6000, FullPanoHeightPixels: 3000, CroppedAreaImageWidthPixels: 6000, CroppedAreaImageHeightPixels: 3000,
      CroppedAreaLeftPixels: 0, CroppedAreaTopPixels: 0, PoseHeadingDegrees: 20, PosePitchDegrees: 8, PoseRollDegrees: -4,
      InitialViewHeadingDegrees: 50, InitialViewPitchDegrees: -10, InitialHorizontalFOVDegrees: 75,
    },
  },
  band: {
    size: [6000, 1800],
    xmp: {
      FullPanoWidthPixels: 6000, FullPanoHeightPixels: 3000, CroppedAreaImageWidthPixels: 6000, CroppedAreaImageHeightPixels: 1800,
      CroppedAreaLeftPixels: 0, CroppedAreaTopPixels: 500,
    },
  },
};

const harness = pageSession();
const made = {};
before(async () => {
  for (const [name, photo] of Object.entries(PHOTOS)) {
    const packet = path.join(harness.folder, `${name}.xmp`);
    writeFileSync(packet, xmp(photo.xmp));
    const jpeg = path.join(harness.folder, `${name}.jpg`);
    execFileSync(viewerFactsPath, ['photo', ...photo.size.map(String), jpeg, packet]);
    const file = path.join(harness.folder, `${name}.zvo`);
    zvo('make', jpeg, '-o', file, '--force');
    made[name] = { jpeg, file, photoPage: packPage(harness.folder, jpeg, `${name}-photo`), madePage: packPage(harness.folder, file, `${name}-made`) };
  }
});

const parametersOf = (address) =>
  JSON.parse(/<script type="application\/json" id="zvo-parameters">([^<]*)</.exec(readFileSync(fileURLToPath(address), 'utf8'))[1]);

async function settledFrame(page, view) {
  await showView(page, view);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  return decodePng(await page.screenshot());
}

// Mean luminance step between neighbouring pixels, away from the overlays.
function sharpness(frame, covered) {
  const lum = (i) => (frame.rgb[i * 3] + frame.rgb[i * 3 + 1] + frame.rgb[i * 3 + 2]) / 3;
  let sum = 0, count = 0;
  for (let row = 0; row + 1 < frame.height; row += 1) {
    for (let column = 0; column + 1 < frame.width; column += 1) {
      const i = row * frame.width + column;
      if (covered(i) || covered(i + 1) || covered(i + frame.width)) continue;
      sum += Math.abs(lum(i + 1) - lum(i)) + Math.abs(lum(i + frame.width) - lum(i));
      count += 1;
    }
  }
  return sum / count;
}

// The exact projection of the photo itself at `view`: each pixel the nearest photo
// pixel in its direction, the photo decoded by the browser (in a page of its own).
async function exactFromPhoto(jpeg, parameters, view) {
  const lens = axesOf(...parameters.lensOrientation);
  const m = viewMatrix(lens, { pan: view[0] * DEGREES, tilt: view[1] * DEGREES, roll: view[2] * DEGREES });
  const f = view[3] * parameters.lensScale * (Math.max(WIDTH, HEIGHT) / 640);
  const context = await harness.browser.newContext();
  const page = await context.newPage();
  try {
    await page.setContent(`<img id="p" src="data:image/jpeg;base64,${readFileSync(jpeg).toString('base64')}">`);
    const rgb = await page.evaluate(
      async ([m, f, width, height]) => {
        const image = document.getElementById('p');
        await image.decode();
        const canvas = document.createElement('canvas');
        [canvas.width, canvas.height] = [image.naturalWidth, image.naturalHeight];
        const c = canvas.getContext('2d');
        c.drawImage(image, 0, 0);
        const photo = c.getImageData(0, 0, canvas.width, canvas.height).data;
        const out = [];
        for (let row = 0; row < height; row += 1) {
          for (let column = 0; column < width; column += 1) {
            const x = column - (width / 2 - 0.5), y = height - 1 - row - (height / 2 - 0.5);
            const d = [0, 1, 2].map((k) => x * m[k] + y * m[3 + k] + f * m[6 + k]);
            const u = 0.5 + Math.atan2(d[0], d[2]) / (2 * Math.PI);
            const v = 0.5 - Math.atan2(d[1], Math.hypot(d[0], d[2])) / Math.PI;
            const px = Math.min(canvas.width - 1, Math.floor(u * canvas.width));
            const py = Math.min(canvas.height - 1, Math.floor(v * canvas.height));
            const at = (py * canvas.width + px) * 4;
            out.push(photo[at], photo[at + 1], photo[at + 2]);
          }
        }
        return out;
      },
      [m, f, WIDTH, HEIGHT],
    );
    return { width: WIDTH, height: HEIGHT, rgb: Uint8Array.from(rgb) };
  } finally {
    await context.close();
  }
}

describe('an equirectangular photo as it is', () => {
  test("the page carries the photo's own bytes, within the size bound", () => {
    for (const { jpeg, photoPage } of Object.values(made)) {
      const html = readFileSync(fileURLToPath(photoPage), 'utf8');
      const carried = Buffer.from(/src="data:image\/jpeg;base64,([^"]*)"/.exec(html)[1], 'base64');
      assert.ok(carried.equals(readFileSync(jpeg)), jpeg);
      assert.ok(html.length <= statSync(jpeg).size * 1.34 + 60 * 1024, `${html.length} bytes`);
      assert.equal(parametersOf(photoPage).kind, 3);
    }
  });

  const VIEWS = [
    ['posed', null],
    ['posed', [-60, 20, 5, 0.4]],
    ['posed', [150, -50, 0, 0.15]],
    ['band', null],
    ['band', [100, 10, 0, 0.3]],
    ['band', [0, -70, 0, 0.13]],
  ];
  for (const [name, view] of VIEWS) {
    test(`${name}: ${view === null ? 'the default view' : view.join(',')} as the page of zvo make shows it`, async (t) => {
      const photo = await openPage(harness.browser, made[name].photoPage);
      // zvo make's page only where its default view is compared: the views of zvo make's
      // picture come from zvo render --exact.
      const picture = view === null ? await openPage(harness.browser, made[name].madePage) : null;
      try {
        if (view === null) {
          const [a, b] = [await shownView(photo.page), await shownView(picture.page)];
          for (const key of Object.keys(a)) assert.ok(Math.abs(a[key] - b[key]) < 1e-4, `${key}: ${a[key]} and ${b[key]}`);
        }
        const shown = view ?? Object.values(await shownView(photo.page));
        const shot = await settledFrame(photo.page, shown);
        const reference = exactReference(made[name].file, shown, WIDTH, HEIGHT, 4, path.join(harness.folder, `${name}.png`));
        const covered = onOverlay(await overlayBoxes(photo.page), WIDTH);
        const mean = meanDifference(shot, reference, covered);
        t.diagnostic(`mean difference ${mean.toFixed(2)} levels from zvo make's picture`);
        assert.ok(mean <= 6, `mean difference ${mean.toFixed(2)} levels`);
        assert.deepEqual(photo.problems, []);
      } finally {
        await photo.context.close();
        await picture?.context.close();
      }
    });
  }

  test("as sharp as the exact projection of the photo itself, sharper than zvo make's picture", async (t) => {
    const view = [10, 5, 0, 0.6]; // about one photo pixel per screen pixel
    const parameters = parametersOf(made.posed.photoPage);
    const photo = await openPage(harness.browser, made.posed.photoPage);
    const picture = await openPage(harness.browser, made.posed.madePage);
    try {
      const covered = onOverlay(await overlayBoxes(photo.page), WIDTH);
      const exact = sharpness(await exactFromPhoto(made.posed.jpeg, parameters, view), covered);
      const direct = sharpness(await settledFrame(photo.page, view), covered);
      const converted = sharpness(await settledFrame(picture.page, view), covered);
      t.diagnostic(`mean gradient: exact ${exact.toFixed(2)}, photo page ${direct.toFixed(2)}, zvo make's page ${converted.toFixed(2)}`);
      assert.ok(direct >= 0.9 * exact, `${direct.toFixed(2)} against ${exact.toFixed(2)}`);
      assert.ok(direct > converted, 'sharper than the converted picture');
    } finally {
      await photo.context.close();
      await picture.context.close();
    }
  });
});
