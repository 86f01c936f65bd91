// The page: reads the picture's parameters, has the browser decode the picture, cuts it
// into its hemisphere blocks, and joins the renderer, the navigation and the page's
// events. The address's "#view=PAN,TILT,ROLL,ZOOM" (degrees and a zoom factor) sets
// the view; the canvas's data-view attribute tells the view to show (pan, tilt, roll in
// degrees, zoom), data-frames on the document the frames drawn, and the performance
// mark "zvo-first-frame" when the first frame was drawn.
import { DEGREES, LensKind, axesOf, limitedView, viewMatrix } from './geometry.js';
import { KEY_BINDINGS, Mode, NavigationController, SPACE, virtualKey } from './navigation.js';
import { WarpRenderer } from './renderer.js';

// The renderer draws blocks up to this width, a power of two, as the viewer does.
const LARGEST_BLOCK = 1024;
// Wheel deltas in lines and pages, as pixels.
const WHEEL_LINE = 40;
const WHEEL_PAGE = 800;

const canvas = document.getElementById('zvo-view');
const message = document.getElementById('zvo-message');
const fullScreenButton = document.getElementById('zvo-full-screen');

function say(text) {
  message.textContent = text;
  message.hidden = false;
  canvas.hidden = true;
}

function readPicture() {
  const p = JSON.parse(document.getElementById('zvo-parameters').textContent);
  const [pan, tilt, roll, zoom] = p.defaultView;
  return {
    kind: p.kind,
    lensScale: p.lensScale,
    lensAxes: axesOf(...p.lensOrientation),
    defaultView: { pan, tilt, roll, zoom },
    minimumZoom: p.minimumZoom,
    maximumZoom: p.maximumZoom,
    autoTurn: p.autoTurn,
  };
}

// The blocks the renderer samples, in the decoded picture (rows top-down): block rows
// run bottom-up from the picture's last row; two hemispheres are stacked, the one in
// front of the lens above.
function blockLayout(picture, width, height) {
  const two = picture.kind === LensKind.TwoHemispheres;
  const powerOfTwo = width > 0 && (width & (width - 1)) === 0;
  if (!powerOfTwo || width > LARGEST_BLOCK || (two && height % 2 !== 0) || (two ? height / 2 : height) < width) return null;
  const primaryTop = height - width;
  return {
    kind: picture.kind,
    lensScale: picture.lensScale,
    blockSize: width,
    blockOrigin: [width * 0.5 - 0.5, two ? height * 0.25 - 0.5 : height * 0.5 - 0.5],
    frontTop: two ? height / 2 - width : primaryTop,
    backTop: two ? primaryTop : null,
  };
}

// The drawing buffer at the canvas's size in device pixels. Resizing waits for the
// graphics side, so the page does it before the picture goes there, not after.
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
  constructor(gl, renderer, picture, image, layout) {
    this.gl = gl;
    this.picture = picture;
    this.image = image;
    this.layout = layout;
    this.renderer = renderer;
    renderer.setPicture(image, image.naturalWidth, image.naturalHeight, layout);
    this.view = { ...picture.defaultView };
    this.frames = 0;
    this.drawPending = false;
    this.navigation = new NavigationController(this);
  }

  // ---- what the navigation asks of its window ----
  getView() {
    return { ...this.view };
  }
  setView(view) {
    const v = limitedView(view, this.picture, canvas.clientWidth, canvas.clientHeight);
    this.view = v;
    canvas.dataset.view = [v.pan / DEGREES, v.tilt / DEGREES, v.roll / DEGREES, v.zoom].join(',');
    this.requestDraw();
  }
  resetView() {
    this.setView(this.picture.defaultView);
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
    if (this.gl.isContextLost()) return;
    const ratio = window.devicePixelRatio || 1;
    const [width, height] = fitDrawingBuffer();

    const v = this.view;
    this.renderer.draw(width, height, viewMatrix(this.picture.lensAxes, v), v.zoom * this.picture.lensScale * ratio);
    this.frames += 1;
    if (this.frames === 1) performance.mark('zvo-first-frame');
    document.documentElement.dataset.frames = String(this.frames);
  }

  resized() {
    this.navigation.resize(canvas.clientWidth, canvas.clientHeight);
    this.setView(this.view); // the zoom limits of the new size
  }

  viewFromAddress() {
    const match = /^#view=([^,]+),([^,]+),([^,]+),([^,]+)$/.exec(location.hash);
    if (match === null) return;
    const [pan, tilt, roll, zoom] = match.slice(1).map(Number);
    if (![pan, tilt, roll, zoom].every(Number.isFinite) || !(zoom > 0)) return;
    this.navigation.setMode(Mode.Idle);
    this.setView({ pan: pan * DEGREES, tilt: tilt * DEGREES, roll: roll * DEGREES, zoom });
  }

  contextRestored() {
    const image = this.image;
    this.renderer = new WarpRenderer(this.gl);
    this.renderer.setPicture(image, image.naturalWidth, image.naturalHeight, this.layout);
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

function offerFullScreen() {
  const root = document.documentElement;
  const enter = root.requestFullscreen?.bind(root) ?? root.webkitRequestFullscreen?.bind(root);
  const exit = document.exitFullscreen?.bind(document) ?? document.webkitExitFullscreen?.bind(document);
  if (enter === undefined || !(document.fullscreenEnabled ?? document.webkitFullscreenEnabled)) return;
  fullScreenButton.hidden = false;
  fullScreenButton.addEventListener('click', () => {
    if (document.fullscreenElement ?? document.webkitFullscreenElement) exit();
    else enter();
    fullScreenButton.blur(); // space is the default view, not this button
  });
}

async function start() {
  const gl = canvas.getContext('webgl', { alpha: false, antialias: false, depth: false, stencil: false });
  if (gl === null) {
    say('This page needs WebGL, which this browser does not offer.');
    return;
  }
  fitDrawingBuffer();
  const renderer = new WarpRenderer(gl);
  const picture = readPicture();
  const image = document.getElementById('zvo-picture');
  try {
    await image.decode();
  } catch {
    say('The picture in this page cannot be decoded.');
    return;
  }
  const layout = blockLayout(picture, image.naturalWidth, image.naturalHeight);
  if (layout === null) {
    say('This picture cannot be shown: its size is not one the viewer shows.');
    return;
  }
  const page = new Page(gl, renderer, picture, image, layout);

  page.navigation.resize(canvas.clientWidth, canvas.clientHeight);
  page.listen();
  page.resetView();
  page.viewFromAddress();
  page.draw(); // the first frame at once, not at the next animation frame
  // Mipmaps once that frame is on its way to the screen.
  requestAnimationFrame(() =>
    setTimeout(() => {
      page.renderer.addMipmaps();
      page.requestDraw();
    }, 0),
  );
  offerFullScreen();
  if (picture.autoTurn && location.hash === '') page.navigation.startAutoTurn();
}

start();
