// The view's geometry as the viewer has it: the rotation axes of pan, tilt and roll,
// the view's axes in the lens frame, and the limits a view is held to.
//
// Angles are radians. A positive pan turns right, a positive tilt looks down; the lens
// frame is right-handed with its axis along +z and +y towards the top of the picture.

// The viewer keeps pi and its multiples as 32-bit floats; the wrap and clamp
// boundaries below are the same numbers.
export const PI = Math.fround(Math.PI);
export const HALF_PI = Math.fround(PI * 0.5);
export const TWO_PI = Math.fround(PI * 2);
export const DEGREES = Math.fround(HALF_PI * Math.fround(0.011111111));

// The page's zoom is an angle: a zoom of z shows across the window's longer side what
// the viewer shows across its default 640-pixel window at z, at every window size and
// pixel ratio. The viewer's zoom limits at that width are the page's at every width.
export const REFERENCE_WIDTH = 640;

// The focal length of `zoom` in client pixels of a window whose longer side is
// `longerSide` client pixels.
export function focalLength(zoom, lensScale, longerSide) {
  return (zoom * lensScale * longerSide) / REFERENCE_WIDTH;
}

// The angle of view across the longer side, radians.
export function angleAcross(zoom, lensScale) {
  return 2 * Math.atan(REFERENCE_WIDTH / 2 / (zoom * lensScale));
}

// The viewer's lens kinds, and the page's own: an equirectangular photo sampled as it is.
export const LensKind = Object.freeze({ TwoHemispheres: 0, Hemisphere: 1, MirroredHemisphere: 2, Equirect: 3 });

const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];

// The x, y and z axes of (pan, tilt, roll): pan turns about y, a positive tilt turns
// the forward axis towards -y.
export function axesOf(pan, tilt, roll) {
  const sa = Math.sin(pan), ca = Math.cos(pan);
  const sb = Math.sin(tilt), cb = Math.cos(tilt);
  const sc = Math.sin(roll), cc = Math.cos(roll);
  const z = [cb * sa, -sb, cb * ca];
  const y = [cc * sb * sa - sc * ca, cc * cb, cc * sb * ca + sc * sa];
  return { x: cross(y, z), y, z };
}

// The view's axes expressed in the lens frame, as the nine numbers of a column-major
// 3 x 3 matrix (columns x, y, z): the direction of output point (px, py) at focal
// distance f is px * x + py * y + f * z.
export function viewMatrix(lensAxes, view) {
  const axes = axesOf(view.pan, view.tilt, view.roll);
  const inLens = (v) => [dot(lensAxes.x, v), dot(lensAxes.y, v), dot(lensAxes.z, v)];
  const y = inLens(axes.y);
  const z = inLens(axes.z);
  return [...cross(y, z), ...y, ...z];
}

// Into (-pi, pi]; a value that is not finite becomes 0.
export function wrapAngle(angle) {
  if (!Number.isFinite(angle)) return 0;
  let a = Math.abs(angle) > 64 * PI ? angle % TWO_PI : angle;
  while (a <= -PI) a += TWO_PI;
  while (a > PI) a -= TWO_PI;
  return a;
}

const clampTo = (value, low, high) => (value < low ? low : value > high ? high : value);

// The view the page shows when asked for `view`: pan wraps on a picture that allows a
// full turn and is clamped to +-90 degrees otherwise, tilt is clamped to +-90 degrees,
// roll wraps, and the zoom stays within the picture's zoom range: the viewer's at the
// reference width and the picture's own limits, as zvo pack computed it.
export function limitedView(view, picture) {
  const fullTurn = picture.kind !== LensKind.Hemisphere;
  const pan = fullTurn ? wrapAngle(view.pan) : clampTo(Number.isFinite(view.pan) ? view.pan : 0, -HALF_PI, HALF_PI);
  const tilt = clampTo(Number.isFinite(view.tilt) ? view.tilt : 0, -HALF_PI, HALF_PI);
  const roll = wrapAngle(view.roll);
  const [smallest, largest] = picture.zoomRange;
  const zoom = clampTo(view.zoom, smallest, largest);
  return { pan, tilt, roll, zoom };
}
