// Projects every screen pixel through the equidistant lens: the pixel's direction in
// the lens frame, folded onto the front hemisphere, lands theta / 90 degrees x scale
// from the picture's centre. The side of the lens picks the picture: the front block,
// the back block (the other hemisphere, or the same one mirrored) or the background.
precision highp float;

uniform vec2 halfSize;      // half the drawing buffer, pixels
uniform mat3 viewAxes;      // the view's x, y and z axes in the lens frame
uniform float focal;        // zoom x lens scale, drawing-buffer pixels
uniform float lensScale;    // source pixels per 90 degrees
uniform vec2 blockOrigin;   // the lens centre in the block, source pixels
uniform float blockSize;    // the block's width and height, source pixels
uniform sampler2D front;    // the block seen in front of the lens
uniform sampler2D back;     // the block seen behind it
uniform float backIsBackground;
uniform vec3 background;    // in the picture's own component order

const float TWO_OVER_PI = 0.63661975;
const float EPSILON = 1e-15;

void main() {
  vec3 d = viewAxes * vec3(gl_FragCoord.xy - halfSize, focal);
  float rho = length(d.xy);
  float theta = atan(rho, abs(d.z));
  vec2 lens = rho < EPSILON ? vec2(0.0) : d.xy * (theta * TWO_OVER_PI * lensScale / rho);
  // Block rows run bottom-up, texture rows top-down; the texture repeats as the
  // block wraps.
  vec2 block = lens + blockOrigin + 0.5;
  vec2 uv = vec2(block.x / blockSize, 1.0 - block.y / blockSize);
  // Both sides are sampled everywhere, so the texture unit's level of detail stays
  // smooth across the hemisphere boundary.
  vec3 seenFront = texture2D(front, uv).rgb;
  vec3 seenBack = mix(texture2D(back, uv).rgb, background, backIsBackground);
  // The picture's components are blue, green, red.
  gl_FragColor = vec4((d.z > 0.0 ? seenFront : seenBack).bgr, 1.0);
}
