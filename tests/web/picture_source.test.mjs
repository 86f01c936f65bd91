// The size the page reads from a JPEG's frame header before the decode (to allocate
// the textures while the browser decodes): a photo viewer_facts writes, and headers
// built by hand for the markers a header may hold before its frame.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, test } from 'node:test';
import { jpegSize } from '../../web/src/picture_source.js';
import { scratchFolder, viewerFactsPath } from './support.mjs';

const scratch = scratchFolder();
after(() => scratch.remove());

const segment = (marker, body) => [0xff, marker, (body.length + 2) >> 8, (body.length + 2) & 255, ...body];
// A frame header of width x height, three components.
const frame = (marker, width, height) => segment(marker, [8, height >> 8, height & 255, width >> 8, width & 255, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1]);
const SOI = [0xff, 0xd8];
const APP1 = segment(0xe1, [...'Exif\0\0'].map((c) => c.charCodeAt(0)).concat(new Array(300).fill(7)));
const DHT = segment(0xc4, new Array(29).fill(0)); // C4 is a table, not a frame
const SOS = segment(0xda, [1, 1, 0, 0, 63, 0]);

const CASES = [
  ['a baseline frame after an application segment and a table', [...SOI, ...APP1, ...DHT, ...frame(0xc0, 8192, 4096), ...SOS], [8192, 4096]],
  ['a progressive frame', [...SOI, ...frame(0xc2, 1024, 2048), ...SOS], [1024, 2048]],
  ['fill bytes before a marker', [...SOI, 0xff, 0xff, ...frame(0xc1, 300, 200), ...SOS], [300, 200]],
  ['a scan with no frame before it', [...SOI, ...DHT, ...SOS, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], null],
  ['a header cut short', [...SOI, ...APP1.slice(0, 40)], null],
  ['no marker where one should be', [...SOI, 0x12, 0x34, ...frame(0xc0, 64, 64)], null],
];

test('the size a frame header gives, or none', () => {
  for (const [name, bytes, size] of CASES) assert.deepEqual(jpegSize(Uint8Array.from(bytes)), size, name);
});

test('the size of a photo as written', () => {
  const photo = path.join(scratch.folder, 'photo.jpg');
  execFileSync(viewerFactsPath, ['photo', '600', '300', photo]);
  assert.deepEqual(jpegSize(new Uint8Array(readFileSync(photo))), [600, 300]);
});
