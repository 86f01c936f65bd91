// How the decoded picture becomes textures the browser accepts: its hemisphere blocks,
// each one layer of a texture array when it fits the browser's largest texture, or
// cut into a grid of overlapping square tiles when it does not. A tile answers for a
// step of block pixels along each axis and also holds a margin of its neighbours'
// pixels on each side, so that bilinear and mip-mapped samples near its edges read
// what one texture would hold: no line at a split. Tile origins fall on multiples of
// the margin, so a tile's first mip levels are the picture's own.
//
// Where the device cannot hold the picture (texture layers, memory), the plan halves
// the picture until it can: `reduction` is the factor.
import { LensKind } from './geometry.js';

export const TILE_MARGIN = 32;
const TILE_ALIGNMENT = 2 * TILE_MARGIN;
const BYTES_PER_TEXEL = 4;
const WITH_MIPMAPS = 4 / 3;

// The tiles of a block `side` pixels wide for textures of at most `limit` pixels.
export function tileGrid(side, limit) {
  if (side <= limit) return { size: side, step: side, margin: 0, across: 1 };
  const step = Math.floor((limit - 2 * TILE_MARGIN) / TILE_ALIGNMENT) * TILE_ALIGNMENT;
  if (step <= 0) return null;
  return { size: limit, step, margin: TILE_MARGIN, across: Math.ceil(side / step) };
}

// The first block pixel (along one axis) that tile `index` holds; the shader computes
// the same.
export function tileOrigin(grid, side, index) {
  return Math.min(Math.max(index * grid.step - grid.margin, 0), side - grid.size);
}

// The block layout of a decoded picture of width x height pixels, or null when the
// viewer would not show that size: the width is a power of two and each hemisphere has
// at least a square of rows. Block rows run bottom-up from the picture's last row; two
// hemispheres are stacked, the one in front of the lens above.
export function blockLayout(kind, width, height) {
  const two = kind === LensKind.TwoHemispheres;
  const powerOfTwo = width > 0 && (width & (width - 1)) === 0;
  if (!powerOfTwo || (two && height % 2 !== 0) || (two ? height / 2 : height) < width) return null;
  return {
    blockSize: width,
    blockOrigin: [width * 0.5 - 0.5, two ? height * 0.25 - 0.5 : height * 0.5 - 0.5],
    tops: two ? [height / 2 - width, height - width] : [height - width],
  };
}

// The textures for the picture, at the smallest reduction (1, 2, 4, ...) that fits
// `limits`: largestTexture (pixels), layers (of one texture array) and bytes (of
// texture memory, mipmaps included). Null when even a 1-pixel-wide picture would not.
export function texturePlan(picture, width, height, limits, firstReduction = 1) {
  for (let reduction = firstReduction; width / reduction >= 1; reduction *= 2) {
    const w = width / reduction;
    const h = Math.floor(height / reduction);
    const layout = blockLayout(picture.kind, w, h);
    if (layout === null) return null;
    const grid = tileGrid(w, limits.largestTexture);
    if (grid === null) continue;
    const layers = layout.tops.length * grid.across * grid.across;
    const bytes = layers * grid.size * grid.size * BYTES_PER_TEXEL * WITH_MIPMAPS;
    if (layers <= limits.layers && bytes <= limits.bytes) {
      return { ...layout, kind: picture.kind, reduction, width: w, height: h, grid, layers, lensScale: picture.lensScale / reduction };
    }
  }
  return null;
}

// Every tile of `plan`: its layer, and the picture rectangle it holds (left, top and
// its size).
export function tilesOf(plan) {
  const { grid, blockSize } = plan;
  const tiles = [];
  plan.tops.forEach((top, block) => {
    for (let row = 0; row < grid.across; row += 1) {
      for (let column = 0; column < grid.across; column += 1) {
        tiles.push({
          layer: block * grid.across * grid.across + row * grid.across + column,
          left: tileOrigin(grid, blockSize, column),
          top: top + tileOrigin(grid, blockSize, row),
          size: grid.size,
        });
      }
    }
  });
  return tiles;
}
