#version 300 es
// Projects every screen pixel through the picture's lens. Hemispheres: the pixel's
// direction in the lens frame, folded onto the front hemisphere, lands theta / 90
// degrees x scale from the picture's centre; the side of the lens picks the hemisphere
// (the front one, the back one or the same one mirrored) or the background before
// anything is sampled. An equirectangular photo: the direction's longitude and
// latitude, within the photo's span of the full panorama (the background outside it).
// The program is built in three variants: PANORAMA for an equirectangular photo,
// TILED for hemispheres cut into tiles, neither for whole hemisphere blocks.
// The block is read once. A whole hemisphere block is read with the texture unit's
// own gradients: its coordinate, folded, is continuous across the hemisphere boundary,
// so the mip level is too. Tiles and panoramas are read with the gradients of the
// coordinate before it is cut into tiles (and, put back by a turn, across a
// panorama's seam), continuous across the tile edges; in software WebGL such explicit
// gradients cost more, so whole blocks go without them.
precision highp float;
precision highp sampler2DArray;

uniform vec2 halfSize;      // half the drawing buffer, pixels
uniform mat3 viewAxes;      // the view's x, y and z axes in the lens frame
uniform float focal;        // the focal length, drawing-buffer pixels
uniform float lensScale;    // source pixels per 90 degrees
uniform vec2 blockOrigin;   // the lens centre in the block (rows bottom-up), source pixels
uniform vec2 blockSize;     // the block's width and height, source pixels
uniform vec4 span;          // its left, top, width and height in the full panorama (fractions)
uniform sampler2DArray tiles;
uniform vec2 tileSize;      // a tile's width and height, texels
uniform vec2 tileStep;      // the block pixels each tile answers for, along each axis
uniform vec2 tileMargin;    // the neighbours' pixels a tile also holds on each side
uniform vec2 tilesAcross;   // tiles along each axis of a block
uniform float backLayer;    // the first tile of the block behind the lens
uniform float backIsBackground;
uniform vec3 background;    // in the picture's own component order

out vec4 colour;

const float PI = 3.14159265;
const float TWO_OVER_PI = 0.63661975;
const float EPSILON = 1e-15;

// Where direction d lands in a hemisphere block, rows top-down, source pixels.
vec2 inHemisphere(vec3 d) {
  float rho = length(d.xy);
  float theta = atan(rho, abs(d.z));
  vec2 lens = rho < EPSILON ? vec2(0.0) : d.xy * (theta * TWO_OVER_PI * lensScale / rho);
  // Block rows run bottom-up, picture rows top-down.
  vec2 block = lens + blockOrigin + 0.5;
  return vec2(block.x, blockSize.y - block.y);
}

// Where direction d lands in the photo, source pixels; the full panorama's centre is
// straight ahead.
vec2 inPanorama(vec3 d) {
  vec2 full = vec2(0.5 + atan(d.x, d.z) / (2.0 * PI), 0.5 - atan(d.y, length(d.xz)) / PI);
  return (full - span.xy) / span.zw * blockSize;
}

void main() {
  vec3 d = viewAxes * vec3(gl_FragCoord.xy - halfSize, focal);
#ifdef PANORAMA
  const bool panorama = true;
  vec2 picture = inPanorama(d);
#else
  const bool panorama = false;
  vec2 picture = inHemisphere(d);
#endif
  bool front = d.z > 0.0;
  // A picture of hemispheres holds blue, green, red; a photo red, green, blue.
  if (!panorama && !front && backIsBackground > 0.5) {
    colour = vec4(background.bgr, 1.0);
    return;
  }
  vec3 seen;
#if !defined(TILED) && !defined(PANORAMA)
  // A whole block: the texture repeats as the block wraps, and the coordinate is
  // continuous everywhere, so the texture unit's own level of detail is right.
  seen = texture(tiles, vec3(picture / blockSize, front ? 0.0 : backLayer)).rgb;
#else
  {
    vec2 alongX = dFdx(picture);
    vec2 alongY = dFdy(picture);
    if (panorama) {
      // A neighbour across the seam is a turn away, not the photo's width.
      float turn = blockSize.x / span.z;
      alongX.x -= turn * floor(alongX.x / turn + 0.5);
      alongY.x -= turn * floor(alongY.x / turn + 0.5);
    }
    vec2 inBlock;
    if (panorama) {
      inBlock = vec2(span.z >= 1.0 ? mod(picture.x, blockSize.x) : picture.x, picture.y);
      if (any(lessThan(inBlock, vec2(0.0))) || any(greaterThan(inBlock, blockSize))) {
        colour = vec4(background.bgr, 1.0);
        return;
      }
    } else {
      inBlock = mod(picture, blockSize); // the block wraps
    }
    vec2 tile = min(floor(inBlock / tileStep), tilesAcross - 1.0);
    vec2 origin = clamp(tile * tileStep - tileMargin, vec2(0.0), blockSize - tileSize);
    float layer = (!panorama && !front ? backLayer : 0.0) + tile.y * tilesAcross.x + tile.x;
    seen = textureGrad(tiles, vec3((inBlock - origin) / tileSize, layer), alongX / tileSize, alongY / tileSize).rgb;
  }
#endif
  colour = vec4(panorama ? seen : seen.bgr, 1.0);
}
