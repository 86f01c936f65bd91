// How the decoded picture becomes textures the browser accepts: its hemisphere blocks,
// each one layer of a texture array when it fits the browser's largest texture, or
// cut into a grid of overlapping square tiles when it does not. A tile answers for a
// step of block pixels along each axis and also holds a margin of its neighbours'
// pixels on each side, so that bilinear and mip-mapped samples near its edges read
// what one texture would hold: no line at a split. Tile origins fall on multiples of
// the margin, so a tile's first mip levels are the picture's own.
//
// An equirectangular photo is tiled the same way, along its width and its height.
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
// page would not show that size. A picture of hemispheres: the width is a power of two
// and each hemisphere has at least a square of rows; block rows run bottom-up from the
// picture's last row; two hemispheres are stacked, the one in front of the lens above.
// An equirectangular photo is one block of its own size.
export function blockLayout(kind, width, height) {
  if (kind === LensKind.Equirect) {
    return width > 0 && height > 0 ? { blockSize: [width, height], blockOrigin: [0, 0], tops: [0] } : null;
  }
  const two = kind === LensKind.TwoHemispheres;
  const powerOfTwo = width > 0 && (width & (width - 1)) === 0;
  if (!powerOfTwo || (two && height % 2 !== 0) || (two ? height / 2 : height) < width) return null;
  return {
    blockSize: [width, width],
    blockOrigin: [width * 0.5 - 0.5, two ? height * 0.25 - 0.5 : height * 0.5 - 0.5],
    tops: two ? [height / 2 - width, height - width] : [height - width],
  };
}

// The textures for the picture, at the smallest reduction (1, 2, 4, ...) that fits
// `limits`: largestTexture (pixels), layers (of one texture array) and bytes (of
// texture memory, mipmaps included). Null when even a 1-pixel-wide picture would not.
export function texturePlan(picture, width, height, limits, firstReduction = 1) {
  for (let reduction = firstReduction; width / reduction >= 1; reduction *= 2) {
    const w = Math.floor(width / reduction);
    const h = Math.floor(height / reduction);
    const layout = blockLayout(picture.kind, w, h);
    if (layout === null) return null;
    const grids = layout.blockSize.map((side) => tileGrid(side, limits.largestTexture));
    if (grids.includes(null)) continue;
    const [across, down] = grids;
    const layers = layout.tops.length * across.across * down.across;
    const bytes = layers * across.size * down.size * BYTES_PER_TEXEL * WITH_MIPMAPS;
    if (layers <= limits.layers && bytes <= limits.bytes) {
      return { ...layout, kind: picture.kind, span: picture.span, largestTexture: limits.largestTexture, reduction, width: w, height: h, grids, layers, lensScale: picture.lensScale / reduction };
    }
  }
  return null;
}

// Every tile of `plan`: its layer, and the picture rectangle it holds (left, top, and
// its width and height).
export function tilesOf(plan) {
  const [across, down] = plan.grids;
  const [blockWidth, blockHeight] = plan.blockSize;
  const tiles = [];
  plan.tops.forEach((top, block) => {
    for (let row = 0; row < down.across; row += 1) {
      for (let column = 0; column < across.across; column += 1) {
        tiles.push({
          layer: (block * down.across + row) * across.across + column,
          left: tileOrigin(across, blockWidth, column),
          top: top + tileOrigin(down, blockHeight, row),
          width: across.size,
          height: down.size,
        });
      }
    }
  });
  return tiles;
}
