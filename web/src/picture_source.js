// A picture the page carries (an <img> whose data: address holds a JPEG), decoded once
// by the browser into a bitmap that textures take as it is. The JPEG's bytes go to
// createImageBitmap, which decodes off the page's thread while the page sets up its
// graphics; the colours stay as stored, as the renderer's textures want them. (An
// <img> handed to WebGL with its colours unconverted would be decoded a second time.)
const DECODE_OPTIONS = { colorSpaceConversion: 'none', premultiplyAlpha: 'none' };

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

// The width and height a JPEG's frame header gives, or null where none is found.
export function jpegSize(bytes) {
  let at = 2; // after the start of image
  while (at + 9 < bytes.length && bytes[at] === 0xff) {
    const marker = bytes[at + 1];
    if (marker === 0xff) {
      at += 1; // fill
      continue;
    }
    const frame = marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
    if (frame) return [(bytes[at + 7] << 8) | bytes[at + 8], (bytes[at + 5] << 8) | bytes[at + 6]];
    if (marker === 0xd9 || marker === 0xda) return null; // the end, or the scan: no frame before it
    at += 2 + ((bytes[at + 2] << 8) | bytes[at + 3]);
  }
  return null;
}

// The picture `image` carries: the size its header gives (null where it gives none;
// the decoded picture's own may differ, turned by its orientation), and its decode (an
// ImageBitmap, to close() once not needed; rejects when it cannot be decoded).
export function carriedPicture(image) {
  try {
    const bytes = carriedBytes(image);
    return { size: jpegSize(bytes), decoding: createImageBitmap(new Blob([bytes], { type: 'image/jpeg' }), DECODE_OPTIONS) };
  } catch (error) {
    return { size: null, decoding: Promise.reject(error) };
  }
}

export function decodedPicture(image) {
  return carriedPicture(image).decoding;
}
