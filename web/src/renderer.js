// Draws the view with WebGL: one triangle over the canvas and the fragment shader that
// projects each pixel through the lens. The picture's hemisphere blocks are square
// textures that repeat (the block wraps, as in the viewer's renderer) and are
// mip-mapped, sampled bilinearly.
import { LensKind } from './geometry.js';
import { warpFragmentShader, warpVertexShader } from './shaders.js';

// Compiles and links without waiting: the link status is asked for once the program
// is needed.
function program(gl) {
  const p = gl.createProgram();
  for (const [type, source] of [[gl.VERTEX_SHADER, warpVertexShader], [gl.FRAGMENT_SHADER, warpFragmentShader]]) {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    gl.attachShader(p, shader);
  }
  gl.bindAttribLocation(p, 0, 'corner');
  gl.linkProgram(p);
  return p;
}

// A texture of `source` as it is, its rows top-down.
function pictureTexture(gl, source) {
  const texture = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, texture);
  gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
  gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
  gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, source);
  return texture;
}

// Makes `texture` a block: repeating and bilinear; its mipmaps follow (addMipmaps).
function finishBlock(gl, texture) {
  gl.bindTexture(gl.TEXTURE_2D, texture);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.REPEAT);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.REPEAT);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
  return texture;
}

// The square blocks of the picture, rows `top` to `top + size` of it each, copied on
// the graphics side from one upload of the whole picture.
function blockTextures(gl, picture, width, height, size, tops) {
  if (tops.length === 1 && tops[0] === 0 && width === size && height === size) return [finishBlock(gl, pictureTexture(gl, picture))];
  const whole = pictureTexture(gl, picture);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
  const framebuffer = gl.createFramebuffer();
  gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
  gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, whole, 0);
  const blocks = tops.map((top) => {
    const texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.copyTexImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 0, top, size, size, 0);
    return finishBlock(gl, texture);
  });
  gl.bindFramebuffer(gl.FRAMEBUFFER, null);
  gl.deleteFramebuffer(framebuffer);
  gl.deleteTexture(whole);
  return blocks;
}

// The colour of the block's first pixel (its bottom-left one): what a one-hemisphere
// picture shows behind the lens.
function firstPixel(gl, texture, size) {
  const framebuffer = gl.createFramebuffer();
  gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
  gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
  const pixel = new Uint8Array(4);
  gl.readPixels(0, size - 1, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
  gl.bindFramebuffer(gl.FRAMEBUFFER, null);
  gl.deleteFramebuffer(framebuffer);
  return [pixel[0] / 255, pixel[1] / 255, pixel[2] / 255];
}

export class WarpRenderer {
  // Starts compiling at once, and draws one pixel with stand-in blocks of the same
  // kind, so that the graphics side prepares the program while the picture decodes.
  constructor(gl) {
    this.gl = gl;
    this.program = program(gl);
  }

  // picture: the decoded picture (width x height); layout: the picture's kind, its
  // blocks (their first rows and size) and the lens centre in a block.
  setPicture(picture, width, height, layout) {
    const gl = this.gl;
    if (!gl.getProgramParameter(this.program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(this.program) ?? 'program');
    gl.useProgram(this.program);
    const corners = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, corners);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);

    const tops = layout.backTop === null ? [layout.frontTop] : [layout.frontTop, layout.backTop];
    const [front, back = front] = blockTextures(gl, picture, width, height, layout.blockSize, tops);
    this.blocks = [...new Set([front, back])];
    const uniform = (name) => gl.getUniformLocation(this.program, name);
    this.uniforms = { halfSize: uniform('halfSize'), viewAxes: uniform('viewAxes'), focal: uniform('focal') };
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, front);
    gl.activeTexture(gl.TEXTURE1);
    gl.bindTexture(gl.TEXTURE_2D, back);
    gl.uniform1i(uniform('front'), 0);
    gl.uniform1i(uniform('back'), 1);
    gl.uniform1f(uniform('lensScale'), layout.lensScale);
    gl.uniform2f(uniform('blockOrigin'), layout.blockOrigin[0], layout.blockOrigin[1]);
    gl.uniform1f(uniform('blockSize'), layout.blockSize);
    const background = layout.kind === LensKind.Hemisphere;
    gl.uniform1f(uniform('backIsBackground'), background ? 1 : 0);
    gl.uniform3fv(uniform('background'), background ? firstPixel(gl, front, layout.blockSize) : [0, 0, 0]);
  }

  // Mip-maps the blocks, for views zoomed out: after the first frame, which need not
  // wait for them.
  addMipmaps() {
    const gl = this.gl;
    this.blocks.forEach((texture, unit) => {
      gl.activeTexture(gl.TEXTURE0 + unit);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR_MIPMAP_LINEAR);
      gl.generateMipmap(gl.TEXTURE_2D);
    });
  }

  // matrix: the view's axes in the lens frame (column-major 3 x 3); focal in
  // drawing-buffer pixels.
  draw(width, height, matrix, focal) {
    const gl = this.gl;
    gl.viewport(0, 0, width, height);
    gl.uniform2f(this.uniforms.halfSize, width / 2, height / 2);
    gl.uniformMatrix3fv(this.uniforms.viewAxes, false, matrix);
    gl.uniform1f(this.uniforms.focal, focal);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
  }
}
