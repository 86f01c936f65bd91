#version 300 es
// Projects every screen pixel through the equidistant lens: the pixel's direction in
// the lens frame, folded onto the front hemisphere, lands theta / 90 degrees x scale
// from the picture's centre. The side of the lens picks the hemisphere (the front one,
// the back one or the same one mirrored) or the background before anything is
// sampled, and the hemisphere's tile is read once, with the gradients of the folded
// coordinate: they are continuous across the hemisphere boundary and the tile edges,
// so the mip level is too.
precision highp float;
precision highp sampler2DArray;

uniform vec2 halfSize;      // half the drawing buffer, pixels
uniform mat3 viewAxes;      // the view's x, y and z axes in the lens frame
uniform float focal;        // the focal length, drawing-buffer pixels
uniform float lensScale;    // source pixels per 90 degrees
uniform vec2 blockOrigin;   // the lens centre in the block (rows bottom-up), source pixels
uniform float blockSize;    // the hemisphere block's width and height, source pixels
uniform sampler2DArray tiles;
uniform float tileSize;     // a tile's width and height, texels
uniform float tileStep;     // the block pixels each tile answers for, along each axis
uniform float tileMargin;   // the neighbours' pixels a tile also holds on each side
uniform float tilesAcross;  // tiles along each axis of a block
uniform float backLayer;    // the first tile of the block behind the lens
uniform float backIsBackground;
uniform vec3 background;    // in the picture's own component order

out vec4 colour;

const float TWO_OVER_PI = 0.63661975;
const float EPSILON = 1e-15;

void main() {
  vec3 d = viewAxes * vec3(gl_FragCoord.xy - halfSize, focal);
  float rho = length(d.xy);
  float theta = atan(rho, abs(d.z));
  vec2 lens = rho < EPSILON ? vec2(0.0) : d.xy * (theta * TWO_OVER_PI * lensScale / rho);
  // Block rows run bottom-up, picture rows top-down; the block wraps.
  vec2 block = lens + blockOrigin + 0.5;
  vec2 picture = vec2(block.x, blockSize - block.y);
  vec2 alongX = dFdx(picture) / tileSize;
  vec2 alongY = dFdy(picture) / tileSize;
  bool front = d.z > 0.0;
  // The picture's components are blue, green, red.
  if (!front && backIsBackground > 0.5) {
    colour = vec4(background.bgr, 1.0);
    return;
  }
  vec2 inBlock = mod(picture, blockSize);
  vec2 tile = min(floor(inBlock / tileStep), tilesAcross - 1.0);
  vec2 origin = clamp(tile * tileStep - tileMargin, 0.0, blockSize - tileSize);
  float layer = (front ? 0.0 : backLayer) + tile.y * tilesAcross + tile.x;
  vec3 seen = textureGrad(tiles, vec3((inBlock - origin) / tileSize, layer), alongX, alongY).rgb;
  colour = vec4(seen.bgr, 1.0);
}
