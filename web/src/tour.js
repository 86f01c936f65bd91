// A tour on the page: scenes, each a picture of the page with its initial view, title
// and hot spots, as zvo pack wrote them into the parameters (the file's angles already
// turned into the viewer's view; a hot spot's yaw and pitch in the file's degrees).
// Hot spots are buttons placed over the view at their directions, so Tab and
// Shift+Tab reach those in view, Enter follows one and screen readers read their
// text; Backspace goes back to the scene before. Following a link zooms towards the hot
// spot and fades to black (TRANSITION_MS), then shows the target scene. The scenes a
// scene links to are decoded ahead. Memory stays bounded as the viewer's does: only the
// scene shown, those decoded ahead and the one before are held decoded (the others
// only as the page's data), and the textures hold the scene shown alone. Every text from the tour is set as text (never as
// markup), and a note's address opens only when it is clicked, only http and https.
import { DEGREES, PI, TWO_PI, axesOf, wrapAngle } from './geometry.js';
import { decodedPicture } from './picture_source.js';

export const TRANSITION_MS = 300;
const TRANSITION_ZOOM = 2; // the zoom at the end of the transition, against the start
const LONGEST_WAY_BACK = 100;
const SCENES_AHEAD = 3;
export const SPOT_RADIUS = 9; // CSS pixels: the mark's radius, its hit area as well

const inner = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];

// The world direction of (yaw, pitch) in degrees: x right, y up, z at pan 0.
export function tourDirection(yaw, pitch) {
  const y = yaw * (Math.PI / 180), p = pitch * (Math.PI / 180);
  return [Math.cos(p) * Math.sin(y), Math.sin(p), Math.cos(p) * Math.cos(y)];
}

// (yaw, pitch) in degrees of a world direction.
export function tourAngles(d) {
  let yaw = (Math.atan2(d[0], d[2]) * 180) / Math.PI;
  if (yaw <= -180) yaw += 360;
  return { yaw, pitch: (Math.atan2(d[1], Math.hypot(d[0], d[2])) * 180) / Math.PI };
}

// Where world direction `d` lies on a width x height view drawn at `view` with focal
// length `focal` (CSS pixels, y down); null when it is behind the view.
export function screenPoint(view, focal, width, height, d) {
  const axes = axesOf(view.pan, view.tilt, view.roll);
  const depth = inner(d, axes.z);
  if (!(depth > 1e-6)) return null;
  return [width / 2 + (focal * inner(d, axes.x)) / depth, height / 2 - (focal * inner(d, axes.y)) / depth];
}

// The world direction under the CSS point (x, y).
export function pointedDirection(view, focal, width, height, x, y) {
  const axes = axesOf(view.pan, view.tilt, view.roll);
  const px = x - width / 2, py = height / 2 - y;
  return [0, 1, 2].map((k) => px * axes.x[k] + py * axes.y[k] + focal * axes.z[k]);
}

// The line a Ctrl+click tells: "yaw": 12.5, "pitch": -3.0 (the tour file's degrees).
export function directionLine(d) {
  const { yaw, pitch } = tourAngles(d);
  const tenth = (v) => (Math.round(v * 10) / 10 + 0).toFixed(1);
  return `"yaw": ${tenth(yaw)}, "pitch": ${tenth(pitch)}`;
}

// An address a note may open: http or https, a host, no space or control character.
export function isWebAddress(url) {
  if (typeof url !== 'string' || !/^https?:\/\/[^/?#]/i.test(url)) return false;
  const control = (c) => c <= 0x20 || (c >= 0x7f && c <= 0x9f) || c === 0x2028 || c === 0x2029;
  if ([...url].some((ch) => control(ch.charCodeAt(0)) || /\s/.test(ch))) return false;
  try {
    return /^https?:$/.test(new URL(url).protocol);
  } catch {
    return false;
  }
}

// The view a link opens in its target: what the file fixed, and what it takes from
// the current view ("same"; "sameAzimuth" through the scenes' north offsets).
export function linkView(spot, current, currentScale, targetScale) {
  const [pan, tilt, roll, zoom] = spot.view;
  const v = { pan, tilt, roll, zoom };
  if (spot.samePan === 1) v.pan = current.pan;
  if (spot.samePan === 2) v.pan = wrapAngle(current.pan + spot.panShift);
  if (spot.sameTilt) v.tilt = current.tilt;
  if (spot.sameZoom) v.zoom = (current.zoom * Math.max(currentScale, 1)) / Math.max(targetScale, 1);
  return v;
}

function nearestPan(from, to) {
  let d = (to - from) % TWO_PI;
  if (d > PI) d -= TWO_PI;
  if (d < -PI) d += TWO_PI;
  return from + d;
}

const element = (id) => document.getElementById(id);
const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));

// host: getView(), setView(view), focalLength(zoom) in CSS pixels, viewSize() (CSS
// width and height), showPicture(parameters, element, bitmap) (async: the scene's
// picture, decoded from its <img>, in the textures), picture (the one shown, with
// lensScale). firstPicture: the page's own picture (image 0), already decoded.
export class Tour {
  constructor(host, tour, tourTitle, firstPicture) {
    this.host = host;
    this.scenes = tour.scenes;
    this.first = tour.first;
    this.tourTitle = tourTitle;
    this.current = -1;
    this.wayBack = [];
    this.decodes = new Map([[0, Promise.resolve(firstPicture)]]); // image -> its decode
    this.busy = false;
    this.spots = [];
    this.layer = element('zvo-spots');
    this.fade = element('zvo-fade');
  }

  image(index) {
    return index === 0 ? element('zvo-picture') : element(`zvo-picture-${index}`);
  }

  decoded(index) {
    if (!this.decodes.has(index)) this.decodes.set(index, decodedPicture(this.image(index)));
    return this.decodes.get(index);
  }

  // Lets go of every decoded picture but those of `kept` (a decode still running is
  // let go of once it ends). The document's data-decoded tells the images held.
  keepDecoded(kept) {
    for (const [index, decoding] of this.decodes) {
      if (kept.has(index)) continue;
      this.decodes.delete(index);
      decoding.then((bitmap) => bitmap.close(), () => {});
    }
    document.documentElement.dataset.decoded = [...this.decodes.keys()].sort((a, b) => a - b).join(',');
  }

  // Shows scene `index`: at the view of `arrival` (a link followed from a view, or the
  // view the scene was left in), else at its own.
  async show(index, arrival = {}) {
    const scene = this.scenes[index];
    const bitmap = await this.decoded(scene.image);
    const before = this.host.picture;
    const left = this.current >= 0 ? this.scenes[this.current].image : null;
    await this.host.showPicture(scene.picture, this.image(scene.image), bitmap);
    this.current = index;
    let view;
    if (arrival.leftView) view = arrival.leftView;
    else if (arrival.link) view = linkView(arrival.link, arrival.fromView, before.lensScale, this.host.picture.lensScale);
    else view = this.ownView();
    this.placeSpots(scene);
    closeBox();
    const name = scene.title !== '' ? scene.title : scene.id;
    const title = element('zvo-title');
    title.textContent = name;
    title.hidden = name === '';
    document.title = this.tourTitle !== '' && this.tourTitle !== name ? `${name} - ${this.tourTitle}` : name;
    this.host.setView(view);
    document.documentElement.dataset.scene = String(index);
    // Decoded ahead: the first scenes it links to.
    const ahead = new Set();
    for (const spot of scene.spots) {
      if (ahead.size === SCENES_AHEAD) break;
      if (spot.link && spot.target !== index) ahead.add(this.scenes[spot.target].image);
    }
    for (const image of ahead) this.decoded(image).catch(() => {});
    this.keepDecoded(new Set([scene.image, left, ...ahead]));
  }

  ownView() {
    const [pan, tilt, roll, zoom] = this.scenes[this.current].view;
    return { pan, tilt, roll, zoom };
  }

  // The scene's hot spots as buttons, in the scene's order (Tab's order).
  placeSpots(scene) {
    this.layer.replaceChildren();
    this.spots = scene.spots.map((spot, k) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = spot.link ? 'zvo-spot zvo-link' : 'zvo-spot zvo-note';
      const target = spot.link ? this.scenes[spot.target] : null;
      const label = spot.text !== '' ? spot.text : spot.link ? `To ${target.title !== '' ? target.title : target.id}` : 'Note';
      button.title = label;
      button.setAttribute('aria-label', label);
      button.dataset.spot = String(k);
      button.hidden = true;
      button.addEventListener('click', () => this.activate(k));
      this.layer.append(button);
      return { spot, button, direction: tourDirection(spot.yaw, spot.pitch) };
    });
    this.place();
  }

  // Each hot spot at its direction for the view shown; those out of view hidden.
  place() {
    const view = this.host.getView();
    const [width, height] = this.host.viewSize();
    const focal = this.host.focalLength(view.zoom);
    for (const { button, direction } of this.spots) {
      const at = screenPoint(view, focal, width, height, direction);
      // While a link is followed, the marks are hidden: they would not fade.
      const inside = !this.busy && at !== null && at[0] >= 0 && at[0] < width && at[1] >= 0 && at[1] < height;
      button.hidden = !inside;
      if (inside) button.style.transform = `translate(${at[0] - SPOT_RADIUS}px, ${at[1] - SPOT_RADIUS}px)`;
    }
  }

  activate(k) {
    const spot = this.scenes[this.current].spots[k];
    if (spot === undefined || this.busy) return;
    closeBox();
    if (!spot.link) {
      openBox(spot.text, isWebAddress(spot.url) ? spot.url : '');
      return;
    }
    this.follow(spot);
  }

  async follow(spot) {
    this.busy = true;
    const fromView = this.host.getView();
    const fromScale = this.host.picture.lensScale;
    this.place();
    await this.transition(fromView, spot);
    this.wayBack.push({ scene: this.current, view: fromView, scale: fromScale });
    if (this.wayBack.length > LONGEST_WAY_BACK) this.wayBack.shift();
    try {
      await this.show(spot.target, { link: spot, fromView });
    } finally {
      this.fade.style.opacity = '0';
      this.busy = false;
      this.place();
    }
  }

  async goBack() {
    if (this.busy || this.wayBack.length === 0) return;
    this.busy = true;
    const visit = this.wayBack.pop();
    try {
      await this.show(visit.scene, { leftView: visit.view });
    } finally {
      this.busy = false;
      this.place();
    }
  }

  // A zoom towards the hot spot while the view fades to black.
  async transition(start, spot) {
    const pan = nearestPan(start.pan, spot.yaw * DEGREES);
    const tilt = -spot.pitch * DEGREES;
    const began = performance.now();
    for (;;) {
      const t = Math.min(1, (performance.now() - began) / TRANSITION_MS);
      this.host.setView({
        pan: start.pan + (pan - start.pan) * t,
        tilt: start.tilt + (tilt - start.tilt) * t,
        roll: start.roll,
        zoom: start.zoom * (1 + (TRANSITION_ZOOM - 1) * t),
      });
      this.fade.style.opacity = String(t);
      if (t === 1) break;
      await frame();
    }
  }
}

// The small box in the upper left corner: a note's text and its address (a button
// that opens it), or a Ctrl+click's direction.
export function openBox(text, address = '') {
  element('zvo-box-text').textContent = text;
  const button = element('zvo-box-address');
  button.textContent = address;
  button.dataset.address = address;
  button.hidden = address === '';
  element('zvo-box').hidden = false;
}

export function closeBox() {
  element('zvo-box').hidden = true;
}

// Opens the box's address: only on its click, only http and https, in a new browsing
// context that cannot reach this page.
export function listenToBox() {
  const button = element('zvo-box-address');
  button.addEventListener('click', () => {
    const url = button.dataset.address ?? '';
    if (isWebAddress(url)) window.open(url, '_blank', 'noopener,noreferrer');
  });
}
