// A picture the page carries (an <img> whose data: address holds a JPEG), decoded once
// by the browser into a bitmap that textures take as it is, its colours as stored,
// the viewer's. A JPEG without a colour profile is decoded from the <img>, once the
// script that asked has run (the browser's quickest decode of a small or large picture
// here, on the page's thread; there is nothing to convert); one with a profile from its
// bytes, off the page's thread at once, with the conversion turned off. (An <img>
// handed to WebGL with its colours unconverted would be decoded a second time.)
const UNCONVERTED = { colorSpaceConversion: 'none', premultiplyAlpha: 'none' };

// The bytes of the JPEG in `image`'s data: address.
export function carriedBytes(image) {
  const address = image.getAttribute('src') ?? '';
  const base64 = address.slice(address.indexOf(',') + 1);
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(base64);
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i);
  return bytes;
}

// What a JPEG's header says before its scan: the width and height of its frame (null
// where none is found) and whether it carries a colour profile.
export function jpegHeader(bytes) {
  const header = { size: null, colourProfile: false };
  const profile = [...'ICC_PROFILE'].map((c) => c.charCodeAt(0));
  let at = 2; // after the start of image
  while (at + 9 < bytes.length && bytes[at] === 0xff) {
    const marker = bytes[at + 1];
    if (marker === 0xff) {
      at += 1; // fill
      continue;
    }
    if (marker === 0xd9 || marker === 0xda) break; // the end, or the scan
    const frame = marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
    if (frame && header.size === null) header.size = [(bytes[at + 7] << 8) | bytes[at + 8], (bytes[at + 5] << 8) | bytes[at + 6]];
    if (marker === 0xe2 && profile.every((c, k) => bytes[at + 4 + k] === c)) header.colourProfile = true;
    at += 2 + ((bytes[at + 2] << 8) | bytes[at + 3]);
  }
  return header;
}

const loaded = (image) =>
  image.complete
    ? Promise.resolve()
    : new Promise((resolve) => {
        image.addEventListener('load', resolve, { once: true });
        image.addEventListener('error', resolve, { once: true }); // the decode tells
      });

// The picture `image` carries: the size its header gives (null where it gives none;
// the decoded picture's own may differ, turned by its orientation), and its decode (an
// ImageBitmap, to close() once not needed; rejects when it cannot be decoded).
export function carriedPicture(image) {
  try {
    const bytes = carriedBytes(image);
    const { size, colourProfile } = jpegHeader(bytes);
    const decoding = colourProfile
      ? createImageBitmap(new Blob([bytes], { type: 'image/jpeg' }), UNCONVERTED)
      : loaded(image).then(() => createImageBitmap(image));
    return { size, decoding };
  } catch (error) {
    return { size: null, decoding: Promise.reject(error) };
  }
}

export function decodedPicture(image) {
  return carriedPicture(image).decoding;
}
