// The part of the picture a view reads: so that the first frame needs only that part
// in the textures, the rest filled after it. The view's directions are followed
// through the lens as the shader does, at a grid of points over the drawing buffer;
// the box around each block's points, widened by the largest step between neighbouring
// points (and a texel for bilinear samples), holds every pixel the frame samples.
import { LensKind } from './geometry.js';
import { tilesOf } from './tiles.js';

const GRID = 16; // points along each side of the drawing buffer
const TWO_OVER_PI = 2 / Math.PI;

// Where direction d lands in a hemisphere block, rows top-down (the shader's).
function inHemisphere(plan, d) {
  const rho = Math.hypot(d[0], d[1]);
  const theta = Math.atan2(rho, Math.abs(d[2]));
  const k = rho < 1e-15 ? 0 : (theta * TWO_OVER_PI * plan.lensScale) / rho;
  return [d[0] * k + plan.blockOrigin[0] + 0.5, plan.blockSize[1] - (d[1] * k + plan.blockOrigin[1] + 0.5)];
}

// Where direction d lands in the photo (the shader's), unwrapped.
function inPanorama(plan, d) {
  const span = plan.span ?? [0, 0, 1, 1];
  const x = 0.5 + Math.atan2(d[0], d[2]) / (2 * Math.PI);
  const y = 0.5 - Math.atan2(d[1], Math.hypot(d[0], d[2])) / Math.PI;
  return [((x - span[0]) / span[2]) * plan.blockSize[0], ((y - span[1]) / span[3]) * plan.blockSize[1]];
}

// The block a direction reads: 0 in front of the lens, 1 behind it where the picture
// holds a second one, null where it shows the background.
function blockOf(plan, d) {
  if (plan.kind === LensKind.Equirect || d[2] > 0) return 0;
  if (plan.kind === LensKind.Hemisphere) return null;
  return plan.tops.length === 2 ? 1 : 0;
}

// The boxes of picture pixels ([left, top, right, bottom], picture rows top-down) the
// view reads, one for each block it reads: matrix (viewMatrix), the drawing buffer's
// width and height and the focal length in its pixels, as drawn.
export function visibleBoxes(plan, matrix, width, height, focal) {
  const [bw, bh] = plan.blockSize;
  const points = [];
  for (let row = 0; row <= GRID; row += 1) {
    const line = [];
    for (let column = 0; column <= GRID; column += 1) {
      const x = (column / GRID) * width - width / 2;
      const y = (row / GRID) * height - height / 2;
      const d = [0, 1, 2].map((i) => matrix[i] * x + matrix[3 + i] * y + matrix[6 + i] * focal);
      const block = blockOf(plan, d);
      line.push(block === null ? null : { block, at: plan.kind === LensKind.Equirect ? inPanorama(plan, d) : inHemisphere(plan, d) });
    }
    points.push(line);
  }
  // The largest step between neighbouring points on the same block: what the box
  // widens by, as the frame's pixels between the points read no further than that.
  let step = 0;
  let seam = false;
  for (let row = 0; row <= GRID; row += 1) {
    for (let column = 0; column <= GRID; column += 1) {
      const p = points[row][column];
      for (const q of [points[row][column + 1], points[row + 1]?.[column]]) {
        if (p === null || q === undefined || q === null || q.block !== p.block) continue;
        const dx = Math.abs(p.at[0] - q.at[0]);
        if (plan.kind === LensKind.Equirect && dx > bw / 2) seam = true; // across the turn
        else step = Math.max(step, dx, Math.abs(p.at[1] - q.at[1]));
      }
    }
  }
  const widen = Math.ceil(step) + 2;
  const boxes = new Map();
  for (const p of points.flat()) {
    if (p === null) continue;
    const box = boxes.get(p.block) ?? [Infinity, Infinity, -Infinity, -Infinity];
    boxes.set(p.block, [Math.min(box[0], p.at[0]), Math.min(box[1], p.at[1]), Math.max(box[2], p.at[0]), Math.max(box[3], p.at[1])]);
  }
  const read = [...boxes].map(([block, [left, top, right, bottom]]) => {
    const across = seam || step >= bw / 4 ? [0, bw] : [Math.max(0, Math.floor(left) - widen), Math.min(bw, Math.ceil(right) + widen)];
    const down = step >= bh / 4 ? [0, bh] : [Math.max(0, Math.floor(top) - widen), Math.min(bh, Math.ceil(bottom) + widen)];
    return [across[0], plan.tops[block] + down[0], across[1], plan.tops[block] + down[1]];
  });
  // One hemisphere: the block's bottom-left pixel is the colour behind the lens.
  if (plan.kind === LensKind.Hemisphere) read.push([0, plan.tops[0] + bh - 1, 1, plan.tops[0] + bh]);
  return read;
}

// The parts of `plan`'s tiles that hold the boxes: each a tile and the rectangle of
// picture pixels (left, top, width, height) to fill of it.
export function visibleParts(plan, boxes) {
  const parts = [];
  for (const tile of tilesOf(plan)) {
    for (const [left, top, right, bottom] of boxes) {
      const l = Math.max(left, tile.left), t = Math.max(top, tile.top);
      const r = Math.min(right, tile.left + tile.width), b = Math.min(bottom, tile.top + tile.height);
      if (l < r && t < b) parts.push({ tile, left: l, top: t, width: r - l, height: b - t });
    }
  }
  return parts;
}
