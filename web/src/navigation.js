// Navigation as the viewer does it: a drag from the window centre moves the view like a
// joystick (a press in the centre area zooms instead), the keys move it with a speed
// that ramps up while a key is held, the right button and space return to the default
// view, and automatic turning pans with a gentle nod until the first press. One motion
// step runs every 33 ms while a button or key is held. The page adds what page users
// expect: the wheel zooms, one finger drags the picture, two fingers pinch.
//
// Coordinates are client pixels of the canvas, y growing downwards.
import { DEGREES, HALF_PI, LensKind } from './geometry.js';

export const Mode = Object.freeze({ Idle: 0, Drag: 1, Key: 2, AutoTurn: 3 });

export const STEP_INTERVAL_MS = 33;

// Key code -> [pan sign, tilt sign, zoom sign]: the viewer's key table, by virtual-key
// code (a key event's keyCode). The digits are the main keyboard's, not the keypad's.
export const KEY_BINDINGS = new Map([
  [37, [-1, 0, 0]], [52, [-1, 0, 0]], [74, [-1, 0, 0]], // left, 4, J: pan left
  [39, [1, 0, 0]], [54, [1, 0, 0]], [75, [1, 0, 0]], // right, 6, K: pan right
  [38, [0, 1, 0]], [56, [0, 1, 0]], [77, [0, 1, 0]], // up, 8, M
  [40, [0, -1, 0]], [50, [0, -1, 0]], [73, [0, -1, 0]], // down, 2, I
  [49, [-1, -1, 0]], [51, [1, -1, 0]], [55, [-1, 1, 0]], [57, [1, 1, 0]], // 1, 3, 7, 9
  [88, [0, 0, 1]], [107, [0, 0, 1]], [187, [0, 0, 1]], // X, keypad +, main +
  [90, [0, 0, -1]], [109, [0, 0, -1]], [189, [0, 0, -1]], // Z, keypad -, main -
]);
export const SPACE = 32;

// Some browsers give the main keyboard's plus and minus other codes.
const KEY_ALIASES = new Map([[61, 187], [171, 187], [173, 189]]);
export const virtualKey = (keyCode) => KEY_ALIASES.get(keyCode) ?? keyCode;

// The zoom area spans the centre +- 18 % of the half sizes.
const ZOOM_AREA_FRACTION = Math.fround(0.18);
// Drag speed: 0.16 per step at the window's edge, quadratic in the distance.
const DRAG_SPEED = 0.16;
const AXIS_TOLERANCE = 0.001;
const AUTO_PAN_STEP = 0.01;
const AUTO_TILT_STEP = 0.011;
// A wheel notch (100 pixels) zooms by about 14 %, a zoom button by two notches.
const WHEEL_ZOOM_PER_PIXEL = 0.0015;
const BUTTON_ZOOM_PIXELS = 200;

// Steps are 1 degree for the first half second of a held input, then grow with the
// square of the time held up to 20 degrees.
export function rampFactor(elapsedMs) {
  if (elapsedMs < 500) return 1;
  return Math.min(20, 0.000004 * elapsedMs * elapsedMs);
}

const zoomed = (zoom, sign, s) => Math.exp(Math.log(zoom) + sign * 0.5 * s);

// The CSS cursor of each direction sector: sector k points k x 45 degrees
// counter-clockwise from the right.
const DIRECTION_CURSORS = ['e-resize', 'ne-resize', 'n-resize', 'nw-resize', 'w-resize', 'sw-resize', 's-resize', 'se-resize'];

export class NavigationController {
  // host: getView(), setView(view) (limits it), resetView(), picture (kind, lensScale,
  // defaultView), focalLength(zoom) (client pixels), setCursor(css), viewChanged().
  // now: milliseconds.
  constructor(host, now = () => performance.now()) {
    this.host = host;
    this.now = now;
    this.mode = Mode.Idle;
    this.modeStart = now();
    this.activeKey = 0;
    this.press = { x: 0, y: 0 };
    this.pointer = { x: 0, y: 0 };
    this.centre = { x: 0, y: 0 };
    this.zoomArea = { left: 0, top: 0, right: 0, bottom: 0 };
    this.autoTiltStep = AUTO_TILT_STEP;
    this.timer = 0;
    this.touches = new Map();
    this.gesture = null;
  }

  setMode(mode) {
    this.modeStart = this.now();
    this.mode = mode;
    if (mode === Mode.Idle) {
      clearTimeout(this.timer);
      this.timer = 0;
    } else if (this.timer === 0) {
      this.timer = setTimeout(() => this.runStep(), 0);
    }
  }

  // One step now, the next 33 ms after this one began.
  runStep() {
    const started = this.now();
    if (this.computeStep()) this.host.viewChanged();
    if (this.mode === Mode.Idle) {
      this.timer = 0;
      return;
    }
    const wait = Math.max(0, STEP_INTERVAL_MS - (this.now() - started));
    this.timer = setTimeout(() => this.runStep(), wait);
  }

  resize(width, height) {
    const cx = Math.trunc(width / 2);
    const cy = Math.trunc(height / 2);
    this.centre = { x: cx, y: cy };
    const low = Math.fround(1 - ZOOM_AREA_FRACTION);
    const high = Math.fround(1 + ZOOM_AREA_FRACTION);
    this.zoomArea = { left: Math.trunc(low * cx), top: Math.trunc(low * cy), right: Math.trunc(high * cx), bottom: Math.trunc(high * cy) };
  }

  insideZoomArea(x, y) {
    const a = this.zoomArea;
    return a.left <= x && x < a.right && a.top <= y && y < a.bottom;
  }

  // The pointer's direction from the centre, counter-clockwise from the right, [0, 2pi).
  pointerAngle(x, y) {
    const dx = x - this.centre.x;
    const dy = this.centre.y - y;
    let angle = dx !== 0 ? Math.atan2(dy, dx) : dy > 0 ? HALF_PI : -HALF_PI;
    if (angle < 0) angle += 2 * Math.PI;
    return angle;
  }

  updateCursor(x, y) {
    this.pointer = { x, y };
    const test = this.mode === Mode.Drag ? this.press : this.pointer;
    if (this.mode === Mode.Key) {
      this.host.setCursor('none');
    } else if (this.insideZoomArea(test.x, test.y)) {
      this.host.setCursor(this.pointer.y > this.centre.y ? 'zoom-out' : 'zoom-in');
    } else {
      const sector = Math.trunc(0.5 + (8 * this.pointerAngle(x, y)) / (2 * Math.PI)) % 8;
      this.host.setCursor(DIRECTION_CURSORS[sector]);
    }
  }

  startAutoTurn() {
    this.setMode(Mode.AutoTurn);
  }

  // ---- the viewer's inputs ----

  leftButtonDown(x, y) {
    this.updateCursor(x, y);
    if (this.mode === Mode.Drag || this.mode === Mode.Key) return false;
    this.press = { x, y };
    this.setMode(Mode.Drag);
    return true;
  }

  leftButtonUp(x, y) {
    this.updateCursor(x, y);
    if (this.mode === Mode.Drag) this.setMode(Mode.Idle);
  }

  rightButtonDown(x, y) {
    this.updateCursor(x, y);
    if (this.mode === Mode.Drag || this.mode === Mode.Key) return;
    this.setMode(Mode.Idle);
    this.host.resetView();
  }

  mouseMove(x, y, leftHeld) {
    this.updateCursor(x, y);
    if (!leftHeld && this.mode === Mode.Drag) this.leftButtonUp(x, y);
  }

  // Any key but space starts key mode, as in the viewer, so the cursor hides while it
  // is held; only the table's keys move.
  keyDown(keyCode) {
    if (this.mode === Mode.Drag || this.mode === Mode.Key) return; // also the key's repeats
    this.host.setCursor('none');
    const key = virtualKey(keyCode);
    if (key === SPACE) {
      this.setMode(Mode.Idle);
      this.host.resetView();
      return;
    }
    this.activeKey = key;
    this.setMode(Mode.Key);
  }

  keyUp(keyCode) {
    if (this.mode === Mode.Key && virtualKey(keyCode) === this.activeKey) {
      this.setMode(Mode.Idle);
      this.updateCursor(this.pointer.x, this.pointer.y);
    }
  }

  // Focus left the page: a held key or button can no longer be released here.
  cancel() {
    if (this.mode === Mode.Key || this.mode === Mode.Drag) this.setMode(Mode.Idle);
  }

  // ---- the page's own inputs: the wheel, one-finger drag, two-finger pinch ----

  endAutoTurn() {
    if (this.mode === Mode.AutoTurn) this.setMode(Mode.Idle);
  }

  wheel(deltaPixels) {
    this.endAutoTurn();
    const v = this.host.getView();
    v.zoom = Math.exp(Math.log(v.zoom) - deltaPixels * WHEEL_ZOOM_PER_PIXEL);
    this.host.setView(v);
  }

  // A zoom button: sign 1 zooms in, -1 out.
  zoomStep(sign) {
    this.wheel(-sign * BUTTON_ZOOM_PIXELS);
  }

  // Touches by pointer id. One finger moves the picture with it; two fingers also zoom
  // by the change of their distance.
  touchStart(id, x, y) {
    this.endAutoTurn();
    this.touches.set(id, { x, y });
    this.gesture = this.touchSnapshot();
  }

  touchMove(id, x, y) {
    if (!this.touches.has(id)) return;
    this.touches.set(id, { x, y });
    const now = this.touchSnapshot();
    const before = this.gesture;
    this.gesture = now;
    if (before === null || before.count !== now.count) return;
    const v = this.host.getView();
    if (now.count === 2 && before.distance > 0 && now.distance > 0) v.zoom *= now.distance / before.distance;
    // The point under the fingers stays under them: one client pixel is 1/f radians
    // at the centre of the view.
    const f = this.host.focalLength(v.zoom);
    v.pan -= (now.x - before.x) / f;
    v.tilt -= (now.y - before.y) / f;
    this.host.setView(v);
  }

  touchEnd(id) {
    this.touches.delete(id);
    this.gesture = this.touchSnapshot();
  }

  touchSnapshot() {
    const points = [...this.touches.values()];
    if (points.length === 0) return null;
    const x = points.reduce((sum, p) => sum + p.x, 0) / points.length;
    const y = points.reduce((sum, p) => sum + p.y, 0) / points.length;
    const distance = points.length >= 2 ? Math.hypot(points[0].x - points[1].x, points[0].y - points[1].y) : 0;
    return { count: points.length, x, y, distance };
  }

  // ---- motion ----

  rampedStep() {
    return rampFactor(this.now() - this.modeStart) * DEGREES;
  }

  // Changes the view by one step of the current mode; false when nothing moved.
  computeStep() {
    const v = this.host.getView();
    if (this.mode === Mode.Key) {
      const binding = KEY_BINDINGS.get(this.activeKey);
      if (binding === undefined) return false;
      const s = this.rampedStep();
      v.pan += binding[0] * s;
      v.tilt += binding[1] * s;
      if (binding[2] !== 0) v.zoom = zoomed(v.zoom, binding[2], s);
    } else if (this.mode === Mode.Drag) {
      if (!this.dragStep(v)) return false;
    } else if (this.mode === Mode.AutoTurn) {
      if (!this.autoTurnStep(v)) return false;
    } else {
      return false;
    }
    this.host.setView(v);
    return true;
  }

  dragStep(v) {
    const { x: cx, y: cy } = this.centre;
    const { x: px, y: py } = this.pointer;
    if (this.insideZoomArea(this.press.x, this.press.y)) {
      v.zoom = zoomed(v.zoom, py <= cy ? 1 : -1, this.rampedStep());
      return true;
    }
    if (cx === 0 || cy === 0) return false; // no centre, no direction
    const fx = (px - cx) / cx;
    const fy = (cy - py) / cy;
    let dPan = DRAG_SPEED * fx * Math.abs(fx);
    let dTilt = DRAG_SPEED * fy * Math.abs(fy);
    const angle = this.pointerAngle(px, py);
    const c = Math.cos(angle);
    const s = Math.sin(angle);
    if (-AXIS_TOLERANCE < c && c < AXIS_TOLERANCE) dPan = 0;
    if (-AXIS_TOLERANCE < s && s < AXIS_TOLERANCE) dTilt = 0;
    const q = (this.host.picture.lensScale / 512) * v.zoom;
    v.pan += dPan / q;
    v.tilt -= dTilt / q;
    return true;
  }

  // Pans by 0.01 a step; the tilt follows the sine of a phase that turns back at
  // +-pi/2, a nod between -1 and +1 radian, unless the default view looks far up or down.
  autoTurnStep(v) {
    const picture = this.host.picture;
    if (picture.kind === LensKind.Hemisphere) return false;
    v.pan += AUTO_PAN_STEP;
    if (Math.abs(picture.defaultView.tilt) <= Math.sin(1)) {
      const tilt = Math.max(-1, Math.min(1, v.tilt));
      const a = Math.asin(tilt) + this.autoTiltStep;
      if (Math.abs(a) > HALF_PI) this.autoTiltStep = -this.autoTiltStep;
      v.tilt = Math.sin(a);
    }
    return true;
  }
}
