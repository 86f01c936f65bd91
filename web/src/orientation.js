// Looking around by turning the device: the device's orientation (the alpha, beta and
// gamma of a deviceorientation event, degrees, and the screen's own turn) becomes the
// view's pan, tilt and roll of the camera on the device's back. Off until the user asks
// for it; some browsers then ask the user's permission first. The first reading keeps
// the view's pan where it is (the picture's north is not the compass's).
const RADIANS = Math.PI / 180;

// Rotation Z(alpha) X(beta) Y(gamma) applied to v: the device frame in the earth's
// (x east, y north, z up).
function rotated([x, y, z], alpha, beta, gamma) {
  const [sa, ca, sb, cb, sg, cg] = [alpha, beta, gamma].flatMap((a) => [Math.sin(a), Math.cos(a)]);
  const x1 = cg * x + sg * z;
  const z1 = -sg * x + cg * z;
  const y2 = cb * y - sb * z1;
  const z2 = sb * y + cb * z1;
  return [ca * x1 - sa * y2, sa * x1 + ca * y2, z2];
}

// The view (radians) seen through the device's back at this orientation, the screen
// turned by `screenAngle` degrees; its pan is the compass's.
export function deviceView(alpha, beta, gamma, screenAngle = 0) {
  const [a, b, g, s] = [alpha, beta, gamma, screenAngle].map((v) => (Number.isFinite(v) ? v : 0) * RADIANS);
  // The screen's up, in the device frame, turned with the screen.
  const up = rotated([Math.sin(s), Math.cos(s), 0], a, b, g);
  const back = rotated([0, 0, -1], a, b, g);
  // The view's frame: x east, y up, z north.
  const forward = [back[0], back[2], back[1]];
  const top = [up[0], up[2], up[1]];
  const pan = Math.atan2(forward[0], forward[2]);
  const tilt = -Math.asin(Math.max(-1, Math.min(1, forward[1])));
  const [sp, cp, st, ct] = [Math.sin(pan), Math.cos(pan), Math.sin(tilt), Math.cos(tilt)];
  const level = [st * sp, ct, st * cp]; // the up of a view without roll
  const right = [cp, 0, -sp];
  const dot = (p, q) => p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
  const roll = Math.atan2(-dot(top, right), dot(top, level));
  return { pan, tilt, roll };
}

export class OrientationControl {
  // host: getView(), setView(view). button: the toggle.
  constructor(host, button) {
    this.host = host;
    this.button = button;
    this.on = false;
    this.panOffset = null;
    this.listener = (event) => this.turned(event);
  }

  static available() {
    return typeof DeviceOrientationEvent !== 'undefined' && navigator.maxTouchPoints > 0;
  }

  async toggle() {
    if (this.on) {
      this.stop();
      return;
    }
    const ask = DeviceOrientationEvent.requestPermission;
    if (typeof ask === 'function') {
      let answer = 'denied';
      try {
        answer = await ask.call(DeviceOrientationEvent);
      } catch {
        // refused without asking (not from a user's press)
      }
      if (answer !== 'granted') return;
    }
    this.on = true;
    this.panOffset = null;
    this.button.setAttribute('aria-pressed', 'true');
    window.addEventListener('deviceorientation', this.listener);
  }

  stop() {
    this.on = false;
    this.button.setAttribute('aria-pressed', 'false');
    window.removeEventListener('deviceorientation', this.listener);
  }

  turned(event) {
    if (event.alpha === null && event.beta === null) return; // no sensor
    const screenAngle = screen.orientation?.angle ?? 0;
    const seen = deviceView(event.alpha, event.beta, event.gamma, screenAngle);
    const view = this.host.getView();
    if (this.panOffset === null) this.panOffset = view.pan - seen.pan;
    this.host.setView({ ...view, pan: seen.pan + this.panOffset, tilt: seen.tilt, roll: seen.roll });
  }
}
