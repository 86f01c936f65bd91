// What the page reads from a JPEG's header before the decode: the frame's size (to
// allocate the textures while the browser decodes) and whether a colour profile is
// there (to decode without converting colours): a photo viewer_facts writes, and
// headers built by hand for the markers a header may hold before its frame.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';
import { jpegHeader } from '../../web/src/picture_source.js';
import { viewerFactsPath } from './support.mjs';

const folder = mkdtempSync(path.join(tmpdir(), 'zevo-web-'));
after(() => rmSync(folder, { recursive: true, force: true }));

const segment = (marker, body) => [0xff, marker, (body.length + 2) >> 8, (body.length + 2) & 255, ...body];
// A frame header of width x height, three components.
const frame = (marker, width, height) => segment(marker, [8, height >> 8, height & 255, width >> 8, width & 255, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1]);
const SOI = [0xff, 0xd8];
const APP1 = segment(0xe1, [...'Exif\0\0'].map((c) => c.charCodeAt(0)).concat(new Array(300).fill(7)));
const DHT = segment(0xc4, new Array(29).fill(0)); // C4 is a table, not a frame
const SOS = segment(0xda, [1, 1, 0, 0, 63, 0]);
const ICC = segment(0xe2, [...'ICC_PROFILE\0'].map((c) => c.charCodeAt(0)).concat([1, 1, 0, 0, 0, 0]));
const MPF = segment(0xe2, [...'MPF\0'].map((c) => c.charCodeAt(0)).concat([0, 0, 0, 0])); // APP2, not a profile

const CASES = [
  ['a baseline frame after an application segment and a table', [...SOI, ...APP1, ...DHT, ...frame(0xc0, 8192, 4096), ...SOS], [8192, 4096], false],
  ['a progressive frame', [...SOI, ...frame(0xc2, 1024, 2048), ...SOS], [1024, 2048], false],
  ['fill bytes before a marker', [...SOI, 0xff, 0xff, ...frame(0xc1, 300, 200), ...SOS], [300, 200], false],
  ['a colour profile', [...SOI, ...APP1, ...ICC, ...frame(0xc0, 640, 320), ...SOS], [640, 320], true],
  ['an APP2 segment that is not a profile', [...SOI, ...MPF, ...frame(0xc0, 640, 320), ...SOS], [640, 320], false],
  ['a profile after the scan does not count', [...SOI, ...frame(0xc0, 64, 32), ...SOS, ...ICC], [64, 32], false],
  ['a scan with no frame before it', [...SOI, ...DHT, ...SOS, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], null, false],
  ['a header cut short', [...SOI, ...APP1.slice(0, 40)], null, false],
  ['no marker where one should be', [...SOI, 0x12, 0x34, ...frame(0xc0, 64, 64)], null, false],
];

test('the size a frame header gives (or none) and whether a colour profile is there', () => {
  for (const [name, bytes, size, colourProfile] of CASES) assert.deepEqual(jpegHeader(Uint8Array.from(bytes)), { size, colourProfile }, name);
});

test('the size of a photo as written', () => {
  const photo = path.join(folder, 'photo.jpg');
  execFileSync(viewerFactsPath, ['photo', '600', '300', photo]);
  assert.deepEqual(jpegHeader(new Uint8Array(readFileSync(photo))), { size: [600, 300], colourProfile: false });
});
