// The page: reads the picture's parameters, has the browser decode the picture, puts
// it into textures the browser accepts, and joins the renderer, the navigation, the
// buttons and the page's events. The address's "#view=PAN,TILT,ROLL,ZOOM" (degrees and
// a zoom factor) sets the view. For tests and for devices that need it, the query
// "?largest-texture=N" lowers the largest texture used below the browser's own, and
// "?texture-memory=MB" bounds the texture memory. The canvas's data-view attribute
// tells the view shown (pan, tilt, roll in degrees, zoom) and data-angle its angle
// across the longer side (degrees) as drawn; data-frames on the document counts the
// frames drawn, data-detail what the first frames are drawn from ("visible": the part
// of the picture the view reads, then "full", then "mipmapped"), data-textures the
// textures once the whole picture is in (reduction, tile size, tiles), and the
// performance mark "zvo-first-frame" marks the first frame. A tour (tour.js) tells
// the scene shown in the document's data-scene (its index) and the images it holds
// decoded in data-decoded. Ctrl+click tells the pointed direction in a tour file's
// degrees, in the console and a small box.
import { DEGREES, axesOf, focalLength, limitedView, viewMatrix } from './geometry.js';
import { offerControls, pressesButton } from './controls.js';
import { KEY_BINDINGS, Mode, NavigationController, SPACE, virtualKey } from './navigation.js';
import { carriedPicture, decodedPicture } from './picture_source.js';
import { WarpRenderer } from './renderer.js';
import { blockLayout, texturePlan } from './tiles.js';
import { visibleBoxes, visibleParts } from './visible_part.js';
import { Tour, closeBox, directionLine, listenToBox, openBox, pointedDirection } from './tour.js';

// Wheel deltas in lines and pages, as pixels.
const WHEEL_LINE = 40;
const WHEEL_PAGE = 800;
// The loading indicator shows when the picture takes longer than this.
const LOADING_DELAY_MS = 300;

const canvas = document.getElementById('zvo-view');
const message = document.getElementById('zvo-message');
const notice = document.getElementById('zvo-notice');
const loading = document.getElementById('zvo-loading');
const loadingText = document.getElementById('zvo-loading-text');
const progress = document.getElementById('zvo-progress');

function say(text) {
  message.textContent = text;
  message.hidden = false;
  canvas.hidden = true;
  loading.hidden = true;
}

function shaders() {
  const text = (id) => document.getElementById(id).textContent.trim();
  return { vertex: text('zvo-warp-vertex'), fragment: text('zvo-warp-fragment') };
}

function readParameters() {
  return JSON.parse(document.getElementById('zvo-parameters').textContent);
}

// The picture's parameters as the page keeps them.
function pictureOf(p) {
  const [pan, tilt, roll, zoom] = p.defaultView;
  return {
    kind: p.kind,
    lensScale: p.lensScale,
    lensAxes: axesOf(...p.lensOrientation),
    defaultView: { pan, tilt, roll, zoom },
    // An end without a limit is null.
    zoomRange: [p.zoomRange[0] ?? -Infinity, p.zoomRange[1] ?? Infinity],
    autoTurn: p.autoTurn,
    span: p.span ?? null,
  };
}

// The title, as the browser read it from the page's <title>: text, never markup.
function showTitle() {
  const title = document.getElementById('zvo-title');
  title.textContent = document.title;
  title.hidden = document.title === '';
}

// What the textures may use: the browser's limits, lowered by the address's query.
function textureLimits(gl) {
  const query = new URLSearchParams(location.search);
  const asked = (name) => {
    const value = Number(query.get(name));
    return Number.isFinite(value) && value > 0 ? value : Infinity;
  };
  return {
    largestTexture: Math.min(gl.getParameter(gl.MAX_TEXTURE_SIZE), asked('largest-texture')),
    layers: gl.getParameter(gl.MAX_ARRAY_TEXTURE_LAYERS),
    bytes: asked('texture-memory') * 1024 * 1024,
  };
}

// The indicator appears when loading takes more than a moment and tells what is being
// waited for: first the decode, which the browser does in one step and tells no
// progress of (its bar runs without a count, claiming none), then the filling of the
// textures, counted when it takes several steps.
function startLoading() {
  const timer = setTimeout(() => {
    loading.hidden = false;
  }, LOADING_DELAY_MS);
  const stage = (text) => {
    loadingText.textContent = text;
    progress.setAttribute('aria-label', text);
    progress.removeAttribute('value');
  };
  stage('Decoding the picture');
  return {
    filling() {
      stage('Filling the textures');
    },
    step(done, total) {
      progress.max = total;
      progress.value = done;
    },
    end() {
      clearTimeout(timer);
      loading.hidden = true;
    },
  };
}

// The textures of the largest picture of width x height pixels the device holds, at
// `reduction` or more, allocated; null when none fits.
function allocatedTextures(renderer, picture, width, height, limits, reduction = 1) {
  for (let plan = texturePlan(picture, width, height, limits, reduction); plan !== null; plan = texturePlan(picture, width, height, limits, plan.reduction * 2)) {
    const textures = renderer.allocate(plan);
    if (textures !== null) return textures;
  }
  return null;
}

// The textures of the largest picture of the bitmap's size the device holds, their
// storage asked for (not waited for: see filledTextures); null when no plan fits.
function reservedTextures(renderer, picture, width, height, limits) {
  const plan = texturePlan(picture, width, height, limits);
  return plan === null ? null : { textures: renderer.reserve(plan), width, height };
}

// Fills `textures` from `bitmap` (the decoded picture), reduced to their plan's size
// where it is smaller.
async function fill(renderer, textures, bitmap, onTile) {
  const { width, height } = textures.plan;
  if (width === bitmap.width && height === bitmap.height) {
    await renderer.upload(textures, bitmap, onTile);
    return;
  }
  const reduced = await createImageBitmap(bitmap, { resizeWidth: width, resizeHeight: height, resizeQuality: 'high', premultiplyAlpha: 'none' });
  await renderer.upload(textures, reduced, onTile);
  reduced.close();
}

// The textures of the largest picture the device holds, filled from `bitmap` (the
// decoded picture); null when none fits. `reserved`: textures reserved ahead
// (reservedTextures, or null), used when the graphics side had the memory and they are
// for the bitmap's size.
async function filledTextures(renderer, picture, bitmap, limits, onTile, reserved = null) {
  let textures = reserved?.textures ?? null;
  const fits = reserved !== null && reserved.width === bitmap.width && reserved.height === bitmap.height;
  if (!fits || !textures.held()) {
    textures?.release();
    textures = allocatedTextures(renderer, picture, bitmap.width, bitmap.height, limits, fits ? textures.plan.reduction * 2 : 1);
  }
  if (textures === null) return null;
  await fill(renderer, textures, bitmap, onTile);
  return textures;
}

// Resolves once the frame drawn before is on the screen: after the tasks already
// queued, two animation frames later.
const frameShown = () => new Promise((resolve) => setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0))), 0));

// The drawing buffer at the canvas's size in device pixels. Resizing waits for the
// graphics side, so the page does it before the context is made, not after.
function fitDrawingBuffer() {
  const ratio = window.devicePixelRatio || 1;
  const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
  const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  return [width, height];
}

function wheelPixels(event) {
  if (event.deltaMode === WheelEvent.DOM_DELTA_LINE) return event.deltaY * WHEEL_LINE;
  if (event.deltaMode === WheelEvent.DOM_DELTA_PAGE) return event.deltaY * WHEEL_PAGE;
  return event.deltaY;
}

class Page {
  // element: the <img> that carries the picture shown (decoded again should the
  // graphics side lose its textures).
  constructor(gl, renderer, picture, element) {
    this.gl = gl;
    this.picture = picture;
    this.element = element;
    this.renderer = renderer;
    this.view = { ...picture.defaultView };
    this.frames = 0;
    this.drawPending = false;
    this.navigation = new NavigationController(this);
    this.tour = null;
    this.switching = false;
    this.sharpening = Promise.resolve(); // the first picture's textures filling
  }

  // A tour's scene: its picture (`bitmap`, decoded from `element`) in the textures
  // (at once when it is the one shown).
  async showPicture(parameters, element, bitmap) {
    if (element === this.element) return;
    await this.sharpening; // the first picture's own textures filled first
    this.switching = true;
    try {
      const picture = pictureOf(parameters);
      const textures = await filledTextures(this.renderer, picture, bitmap, textureLimits(this.gl));
      if (textures === null) throw new Error('This device cannot hold this picture.');
      this.renderer.show(textures);
      this.renderer.addMipmaps();
      this.picture = picture;
      this.element = element;
    } finally {
      this.switching = false;
    }
  }

  // The first frame, drawn at once from `full` (textures reserved for the whole
  // picture, or null) with only the part of `bitmap` the view reads filled in (at most
  // a third of the picture at the widest zoom); nothing is drawn here without them.
  drawVisible(bitmap, full) {
    if (full === null || full.width !== bitmap.width || full.height !== bitmap.height || !full.textures.held()) return;
    const [width, height] = fitDrawingBuffer();
    const plan = full.textures.plan;
    const boxes = visibleBoxes(plan, viewMatrix(this.picture.lensAxes, this.view), width, height, this.drawnFocalLength());
    this.renderer.uploadParts(full.textures, bitmap, visibleParts(plan, boxes));
    this.renderer.show(full.textures);
    this.detail('visible');
    this.draw();
  }

  // The picture in full: `full` (as in drawVisible) filled from `bitmap` once any frame
  // drawn before is on the screen (the view held meanwhile: the part it reads may be
  // all there is), drawn with, then mipmapped. Resolves with the plan of the textures
  // filled (null where the device holds no plan of the picture). The document's
  // data-detail tells what is drawn: "visible" (the view's part), "full", then
  // "mipmapped".
  async sharpen(bitmap, full, load) {
    if (this.frames > 0) await frameShown();
    load.filling();
    this.switching = true;
    let textures;
    try {
      textures = await filledTextures(this.renderer, this.picture, bitmap, textureLimits(this.gl), load.step, full);
    } finally {
      this.switching = false;
    }
    if (textures === null) return null;
    this.renderer.show(textures);
    this.detail('full');
    this.draw();
    await frameShown();
    this.renderer.addMipmaps();
    this.detail('mipmapped');
    this.draw();
    return textures.plan;
  }

  detail(stage) {
    document.documentElement.dataset.detail = stage;
  }

  viewSize() {
    return [canvas.clientWidth, canvas.clientHeight];
  }

  // Ctrl+click: the direction under (x, y) as a tour file writes it.
  tellDirection(x, y) {
    const v = this.view;
    const line = directionLine(pointedDirection(v, this.focalLength(v.zoom), canvas.clientWidth, canvas.clientHeight, x, y));
    console.log(line);
    openBox(line);
  }

  // ---- what the navigation asks of its window ----
  getView() {
    return { ...this.view };
  }
  setView(view) {
    const v = limitedView(view, this.picture);
    this.view = v;
    canvas.dataset.view = [v.pan / DEGREES, v.tilt / DEGREES, v.roll / DEGREES, v.zoom].join(',');
    this.requestDraw();
  }
  resetView() {
    this.setView(this.tour !== null && this.tour.current >= 0 ? this.tour.ownView() : this.picture.defaultView);
  }
  focalLength(zoom) {
    return focalLength(zoom, this.picture.lensScale, Math.max(canvas.clientWidth, canvas.clientHeight));
  }
  // The view's focal length in drawing-buffer pixels.
  drawnFocalLength() {
    return focalLength(this.view.zoom, this.picture.lensScale, Math.max(canvas.width, canvas.height));
  }
  setCursor(css) {
    canvas.style.cursor = css;
  }
  viewChanged() {}

  requestDraw() {
    if (this.drawPending) return;
    this.drawPending = true;
    requestAnimationFrame(() => this.draw());
  }

  draw() {
    this.drawPending = false;
    if (this.gl.isContextLost() || this.renderer.shown === null || this.switching) return;
    const [width, height] = fitDrawingBuffer();
    const v = this.view;
    // The longer side in device pixels spans the view's angle at every pixel ratio.
    const focal = this.drawnFocalLength();
    this.renderer.draw(width, height, viewMatrix(this.picture.lensAxes, v), focal);
    canvas.dataset.angle = String((2 * Math.atan(Math.max(width, height) / 2 / focal)) / DEGREES);
    this.tour?.place();
    this.frames += 1;
    if (this.frames === 1) performance.mark('zvo-first-frame');
    document.documentElement.dataset.frames = String(this.frames);
  }

  resized() {
    this.navigation.resize(canvas.clientWidth, canvas.clientHeight);
    this.requestDraw();
  }

  viewFromAddress() {
    const match = /^#view=([^,]+),([^,]+),([^,]+),([^,]+)$/.exec(location.hash);
    if (match === null) return;
    const [pan, tilt, roll, zoom] = match.slice(1).map(Number);
    if (![pan, tilt, roll, zoom].every(Number.isFinite) || !(zoom > 0)) return;
    this.navigation.setMode(Mode.Idle);
    this.setView({ pan: pan * DEGREES, tilt: tilt * DEGREES, roll: roll * DEGREES, zoom });
  }

  async contextRestored() {
    this.renderer = new WarpRenderer(this.gl, shaders());
    const bitmap = await decodedPicture(this.element);
    const textures = await filledTextures(this.renderer, this.picture, bitmap, textureLimits(this.gl));
    bitmap.close();
    if (textures === null) return;
    this.renderer.show(textures);
    this.renderer.addMipmaps();
    this.requestDraw();
  }

  listen() {
    const nav = this.navigation;
    const at = (event) => {
      const box = canvas.getBoundingClientRect();
      return [Math.trunc(event.clientX - box.left), Math.trunc(event.clientY - box.top)];
    };
    canvas.addEventListener('pointerdown', (event) => {
      const [x, y] = at(event);
      if (event.button === 0 && event.ctrlKey && event.pointerType !== 'touch') {
        this.tellDirection(event.clientX - canvas.getBoundingClientRect().left, event.clientY - canvas.getBoundingClientRect().top);
        return;
      }
      closeBox();
      if (event.pointerType === 'touch') {
        nav.touchStart(event.pointerId, x, y);
      } else if (event.button === 0) {
        if (nav.leftButtonDown(x, y)) canvas.setPointerCapture(event.pointerId);
      } else if (event.button === 2) {
        nav.rightButtonDown(x, y);
      }
    });
    canvas.addEventListener('pointermove', (event) => {
      const [x, y] = at(event);
      if (event.pointerType === 'touch') nav.touchMove(event.pointerId, x, y);
      else nav.mouseMove(x, y, (event.buttons & 1) !== 0);
    });
    const released = (event) => {
      const [x, y] = at(event);
      if (event.pointerType === 'touch') nav.touchEnd(event.pointerId);
      else if (event.button === 0 || event.type === 'pointercancel') nav.leftButtonUp(x, y);
    };
    canvas.addEventListener('pointerup', released);
    canvas.addEventListener('pointercancel', released);
    canvas.addEventListener('contextmenu', (event) => event.preventDefault());
    canvas.addEventListener(
      'wheel',
      (event) => {
        event.preventDefault();
        nav.wheel(wheelPixels(event));
      },
      { passive: false },
    );
    window.addEventListener('keydown', (event) => {
      if (pressesButton(event)) return;
      if (event.key === 'Escape') closeBox();
      if (event.key === 'Backspace' && this.tour !== null) {
        event.preventDefault();
        this.tour.goBack();
        return;
      }
      const key = virtualKey(event.keyCode);
      const plain = !event.ctrlKey && !event.metaKey && !event.altKey;
      if (plain && (KEY_BINDINGS.has(key) || key === SPACE)) event.preventDefault();
      nav.keyDown(event.keyCode);
    });
    window.addEventListener('keyup', (event) => nav.keyUp(event.keyCode));
    window.addEventListener('blur', () => nav.cancel());
    window.addEventListener('hashchange', () => this.viewFromAddress());
    new ResizeObserver(() => this.resized()).observe(canvas);
    canvas.addEventListener('webglcontextlost', (event) => event.preventDefault());
    canvas.addEventListener('webglcontextrestored', () => this.contextRestored());
  }
}

async function start() {
  // The decode asked for first; it runs once the graphics side is set up here (at once
  // for a JPEG with a colour profile), while the program compiles on the graphics side.
  const image = document.getElementById('zvo-picture');
  const { size, decoding } = carriedPicture(image);
  decoding.catch(() => {}); // told below, once awaited
  const load = startLoading();
  fitDrawingBuffer(); // before the context, which is then made at its size
  const gl = canvas.getContext('webgl2', { alpha: false, antialias: false, depth: false, stencil: false });
  if (gl === null) {
    say('This page needs WebGL, which this browser does not offer.');
    return;
  }
  showTitle();
  const renderer = new WarpRenderer(gl, shaders(), true);
  const parameters = readParameters();
  const picture = pictureOf(parameters);
  // The textures asked for while the picture decodes, at the size its header gives.
  const limits = textureLimits(gl);
  const ahead = size !== null && blockLayout(picture.kind, ...size) !== null ? reservedTextures(renderer, picture, ...size, limits) : null;
  gl.flush(); // the graphics side at work on them before the decode holds this thread
  let bitmap;
  try {
    bitmap = await decoding;
  } catch {
    say('The picture in this page cannot be decoded.');
    return;
  }
  if (blockLayout(picture.kind, bitmap.width, bitmap.height) === null) {
    say('This picture cannot be shown: its size is not one the viewer shows.');
    return;
  }
  let full = ahead;
  if (ahead === null || ahead.width !== bitmap.width || ahead.height !== bitmap.height) {
    ahead?.textures.release();
    full = reservedTextures(renderer, picture, bitmap.width, bitmap.height, limits);
  }
  const page = new Page(gl, renderer, picture, image);
  page.navigation.resize(canvas.clientWidth, canvas.clientHeight);
  page.listen();
  listenToBox();
  if (parameters.tour !== undefined) {
    page.tour = new Tour(page, parameters.tour, document.title, bitmap);
    await page.tour.show(parameters.tour.first);
  }
  page.resetView();
  page.viewFromAddress();
  page.drawVisible(bitmap, full);
  // The controls with the first frame, or once the picture is in, when it came first.
  const offer = () => {
    offerControls(page);
    if (picture.autoTurn && location.hash === '') page.navigation.startAutoTurn();
  };
  const offered = page.frames > 0;
  if (offered) offer();
  page.sharpening = page.sharpen(bitmap, full, load);
  const plan = await page.sharpening;
  const across = bitmap.width;
  if (page.tour === null) bitmap.close(); // the textures hold it now
  load.end();
  if (plan === null) {
    say('This device cannot hold this picture, not even at a smaller size.');
    return;
  }
  document.documentElement.dataset.textures = [plan.reduction, plan.grids[0].size, plan.layers].join(',');
  if (plan.reduction > 1) {
    notice.textContent = `Shown at ${plan.width} of its ${across} pixels across: this device cannot hold the whole picture.`;
    notice.hidden = false;
  }
  if (!offered) offer();
}

start();
