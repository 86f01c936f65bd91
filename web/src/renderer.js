// Draws the view with WebGL 2: one triangle over the canvas and the fragment shader
// that projects each pixel through the lens. The picture's hemisphere blocks are the
// layers of one texture array (whole blocks that repeat, as the block wraps in the
// viewer's renderer, or the overlapping tiles of tiles.js), filled from the decoded
// picture (the part a view reads first, when asked), mip-mapped once the whole picture
// is in, sampled bilinearly.
import { LensKind } from './geometry.js';
import { tilesOf } from './tiles.js';

// Compiles and links without waiting: the link status is asked for once the program
// is needed. `variant`: PANORAMA, TILED or '' (warp.frag.glsl).
function program(gl, shaders, variant) {
  const p = gl.createProgram();
  const defined = (source) => (variant === '' ? source : source.replace('\n', `\n#define ${variant}\n`));
  for (const [type, source] of [[gl.VERTEX_SHADER, shaders.vertex], [gl.FRAGMENT_SHADER, defined(shaders.fragment)]]) {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    gl.attachShader(p, shader);
  }
  gl.bindAttribLocation(p, 0, 'corner');
  gl.linkProgram(p);
  return p;
}

// Throws where `p` did not link. Asking waits for the graphics side to finish the work
// it was given before.
function linked(gl, p) {
  if (!gl.getProgramParameter(p, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(p) ?? 'program');
}

function variantOf(plan) {
  if (plan.kind === LensKind.Equirect) return 'PANORAMA';
  return plan.grids[0].across > 1 ? 'TILED' : '';
}

const MOST_ANISOTROPY = 2;

function mipLevels(size) {
  return Math.floor(Math.log2(size)) + 1;
}

// The texture array of `plan`, its storage asked for. Whether the graphics side had the
// memory is asked later (TileTextures.held): asking waits for the graphics side.
function tileArray(gl, plan) {
  const texture = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D_ARRAY, texture);
  const [across, down] = plan.grids;
  gl.texStorage3D(gl.TEXTURE_2D_ARRAY, mipLevels(Math.max(across.size, down.size)), gl.RGBA8, across.size, down.size, plan.layers);
  // A whole block wraps as the viewer's does (a panorama around its turn); tiles carry
  // their neighbours instead, and a panorama's poles do not meet.
  const wraps = (grid, along) => grid.across === 1 && (plan.kind !== LensKind.Equirect || along === 'S');
  gl.texParameteri(gl.TEXTURE_2D_ARRAY, gl.TEXTURE_WRAP_S, wraps(across, 'S') ? gl.REPEAT : gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D_ARRAY, gl.TEXTURE_WRAP_T, wraps(down, 'T') ? gl.REPEAT : gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D_ARRAY, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D_ARRAY, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
  return texture;
}

// The textures of one plan (tiles.js) and the program that reads them.
class TileTextures {
  // fresh: the context has been asked nothing that could fail yet (asking it for
  // earlier errors would only wait for the graphics side).
  constructor(gl, plan, program, fresh) {
    this.gl = gl;
    this.plan = plan;
    this.program = program;
    if (!fresh) while (gl.getError() !== gl.NO_ERROR); // earlier errors are not this allocation's
    this.texture = tileArray(gl, plan);
    this.checked = null;
  }

  // Whether the graphics side had the memory: asked once, waiting for it.
  held() {
    if (this.checked === null) this.checked = this.gl.getError() === this.gl.NO_ERROR;
    return this.checked;
  }

  release() {
    if (this.texture !== null) this.gl.deleteTexture(this.texture);
    this.texture = null;
  }
}

// The picture's pixels as they are, rows top-down.
function uploadAsItIs(gl) {
  gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
  gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
  gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
}

// Copies `part` of a tile (a rectangle of `source`'s pixels, rows top-down as decoded;
// the whole tile unless given) into its layer.
function uploadTile(gl, source, tile, part = tile) {
  uploadAsItIs(gl);
  gl.pixelStorei(gl.UNPACK_SKIP_PIXELS, part.left);
  gl.pixelStorei(gl.UNPACK_SKIP_ROWS, part.top);
  gl.texSubImage3D(gl.TEXTURE_2D_ARRAY, 0, part.left - tile.left, part.top - tile.top, tile.layer, part.width, part.height, 1, gl.RGBA, gl.UNSIGNED_BYTE, source);
  gl.pixelStorei(gl.UNPACK_SKIP_PIXELS, 0);
  gl.pixelStorei(gl.UNPACK_SKIP_ROWS, 0);
}

// The colour of the front block's first pixel (its bottom-left one): what a
// one-hemisphere picture shows behind the lens.
function firstPixel(gl, texture, plan) {
  const tile = tilesOf(plan).find((t) => t.left === 0 && t.top + t.height === plan.tops[0] + plan.blockSize[1]);
  const framebuffer = gl.createFramebuffer();
  gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
  gl.framebufferTextureLayer(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, texture, 0, tile.layer);
  const pixel = new Uint8Array(4);
  gl.readPixels(0, tile.height - 1, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
  gl.bindFramebuffer(gl.FRAMEBUFFER, null);
  gl.deleteFramebuffer(framebuffer);
  return [pixel[0] / 255, pixel[1] / 255, pixel[2] / 255];
}

export class WarpRenderer {
  // shaders: the vertex and fragment sources; fresh: `gl` is a new context, asked
  // nothing yet.
  constructor(gl, shaders, fresh = false) {
    this.gl = gl;
    this.shaders = shaders;
    this.programs = new Map();
    this.shown = null; // the TileTextures drawn with
    this.corners = null;
    this.fresh = fresh;
    // Programs compiled and linked beside the page's work where the browser offers it.
    gl.getExtension('KHR_parallel_shader_compile');
    // Asked for now: asking later, once the picture is uploaded, waits for the upload.
    this.anisotropic = gl.getExtension('EXT_texture_filter_anisotropic');
    this.anisotropy = this.anisotropic === null ? 1 : Math.min(MOST_ANISOTROPY, gl.getParameter(this.anisotropic.MAX_TEXTURE_MAX_ANISOTROPY_EXT));
  }

  // The textures of `plan` (tiles.js), their storage asked for, and their program,
  // compiling. Nothing waits for the graphics side here: textures.held() tells whether
  // it had the memory.
  reserve(plan) {
    const textures = new TileTextures(this.gl, plan, null, this.fresh);
    this.fresh = false;
    const variant = variantOf(plan);
    if (!this.programs.has(variant)) this.programs.set(variant, program(this.gl, this.shaders, variant));
    textures.program = this.programs.get(variant);
    return textures;
  }

  // The textures of `plan`, allocated; null when the graphics side has no memory for
  // them (this waits for it).
  allocate(plan) {
    const textures = this.reserve(plan);
    if (textures.held()) return textures;
    textures.release();
    return null;
  }

  // Fills `textures` from `source` (the decoded picture at their plan's size);
  // onTile(k, n) after each tile. Yields to the page between tiles.
  async upload(textures, source, onTile = () => {}) {
    linked(this.gl, textures.program); // asked before the uploads, not after them
    const tiles = tilesOf(textures.plan);
    this.gl.bindTexture(this.gl.TEXTURE_2D_ARRAY, textures.texture);
    for (const [k, tile] of tiles.entries()) {
      uploadTile(this.gl, source, tile);
      onTile(k + 1, tiles.length);
      if (k + 1 < tiles.length) await new Promise((resolve) => setTimeout(resolve, 0));
    }
  }

  // Fills `parts` of `textures`' tiles (visible_part.js) from `source`, the decoded
  // picture at their plan's size.
  uploadParts(textures, source, parts) {
    linked(this.gl, textures.program);
    this.gl.bindTexture(this.gl.TEXTURE_2D_ARRAY, textures.texture);
    for (const part of parts) uploadTile(this.gl, source, part.tile, part);
  }

  // Draws with `textures` (filled) from now on, letting go of those drawn with before.
  show(textures) {
    if (this.shown !== null && this.shown !== textures) this.shown.release();
    this.shown = textures;
    this.bind();
  }

  bind() {
    const gl = this.gl;
    const { plan, program: p, texture } = this.shown;
    linked(gl, p);
    gl.useProgram(p);
    if (this.corners === null) {
      this.corners = gl.createBuffer();
      gl.bindBuffer(gl.ARRAY_BUFFER, this.corners);
      gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
    }
    gl.bindBuffer(gl.ARRAY_BUFFER, this.corners);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D_ARRAY, texture);
    const uniform = (name) => gl.getUniformLocation(p, name);
    this.uniforms = { halfSize: uniform('halfSize'), viewAxes: uniform('viewAxes'), focal: uniform('focal') };
    gl.uniform1i(uniform('tiles'), 0);
    gl.uniform1f(uniform('lensScale'), plan.lensScale);
    gl.uniform2f(uniform('blockOrigin'), plan.blockOrigin[0], plan.blockOrigin[1]);
    const [across, down] = plan.grids;
    gl.uniform2f(uniform('blockSize'), ...plan.blockSize);
    gl.uniform2f(uniform('tileSize'), across.size, down.size);
    gl.uniform2f(uniform('tileStep'), across.step, down.step);
    gl.uniform2f(uniform('tileMargin'), across.margin, down.margin);
    gl.uniform2f(uniform('tilesAcross'), across.across, down.across);
    gl.uniform4fv(uniform('span'), plan.span ?? [0, 0, 1, 1]);
    const background = plan.kind === LensKind.Hemisphere;
    const two = plan.tops.length === 2;
    gl.uniform1f(uniform('backLayer'), two ? across.across * down.across : 0);
    gl.uniform1f(uniform('backIsBackground'), background ? 1 : 0);
    gl.uniform3fv(uniform('background'), background ? firstPixel(gl, texture, plan) : [0, 0, 0]);
  }

  // Mip-maps the tiles, for views zoomed out: after the first frame, which need not
  // wait for them.
  addMipmaps() {
    const gl = this.gl;
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D_ARRAY, this.shown.texture);
    gl.texParameteri(gl.TEXTURE_2D_ARRAY, gl.TEXTURE_MIN_FILTER, gl.LINEAR_MIPMAP_LINEAR);
    // Where the lens squeezes the picture one way (near the hemisphere's rim), samples
    // along the squeeze keep the other way sharp.
    if (this.anisotropic !== null) gl.texParameterf(gl.TEXTURE_2D_ARRAY, this.anisotropic.TEXTURE_MAX_ANISOTROPY_EXT, this.anisotropy);
    gl.generateMipmap(gl.TEXTURE_2D_ARRAY);
  }

  // matrix: the view's axes in the lens frame (column-major 3 x 3); focal in
  // drawing-buffer pixels.
  draw(width, height, matrix, focal) {
    const gl = this.gl;
    gl.viewport(0, 0, width, height);
    // Bound again: a fill between frames binds the textures it fills.
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D_ARRAY, this.shown.texture);
    gl.uniform2f(this.uniforms.halfSize, width / 2, height / 2);
    gl.uniformMatrix3fv(this.uniforms.viewAxes, false, matrix);
    gl.uniform1f(this.uniforms.focal, focal);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
  }
}
