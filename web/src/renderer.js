// Draws the view with WebGL: one triangle over the canvas and the fragment shader that
// projects each pixel through the lens. The picture's hemisphere blocks are square
// textures that repeat (the block wraps, as in the viewer's renderer) and are
// mip-mapped, sampled bilinearly.
import { LensKind } from './geometry.js';
import { warpFragmentShader, warpVertexShader } from './shaders.js';

function compile(gl, type, source) {
  const shader = gl.createShader(type);
  gl.shaderSource(shader, source);
  gl.compileShader(shader);
  if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader) ?? 'shader');
  return shader;
}

function program(gl) {
  const p = gl.createProgram();
  gl.attachShader(p, compile(gl, gl.VERTEX_SHADER, warpVertexShader));
  gl.attachShader(p, compile(gl, gl.FRAGMENT_SHADER, warpFragmentShader));
  gl.bindAttribLocation(p, 0, 'corner');
  gl.linkProgram(p);
  if (!gl.getProgramParameter(p, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(p) ?? 'program');
  return p;
}

function blockTexture(gl, source) {
  const texture = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, texture);
  gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
  gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
  gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, source);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.REPEAT);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.REPEAT);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR_MIPMAP_LINEAR);
  gl.generateMipmap(gl.TEXTURE_2D);
  return texture;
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
  // blocks: { front, back } image sources of size x size pixels (back absent for a
  // one-hemisphere picture); layout: the picture's kind and block origin.
  constructor(gl, blocks, layout) {
    this.gl = gl;
    this.program = program(gl);
    this.layout = layout;
    gl.useProgram(this.program);
    const corners = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, corners);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);

    const front = blockTexture(gl, blocks.front);
    const back = blocks.back !== undefined ? blockTexture(gl, blocks.back) : front;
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
