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

// The decoded picture of `image` (an ImageBitmap, to close() once not needed); rejects
// when it cannot be decoded.
export async function decodedPicture(image) {
  return createImageBitmap(new Blob([carriedBytes(image)], { type: 'image/jpeg' }), DECODE_OPTIONS);
}
