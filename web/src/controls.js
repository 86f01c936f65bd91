// The page's buttons: zoom in, zoom out, full screen and, on devices with a touch
// screen and an orientation sensor, looking around by turning the device. They are
// ordinary buttons, so a keyboard reaches them with Tab and presses them with Enter or
// space, and screen readers read their labels. A press by pointer gives the focus back
// to the page, where space means the default view; a press by keyboard keeps it.
import { OrientationControl } from './orientation.js';

const button = (id) => document.getElementById(id);

// Calls `action` on each press of the button, and shows it.
function offer(element, action) {
  element.hidden = false;
  element.addEventListener('click', (event) => {
    action();
    if (event.detail > 0) element.blur();
  });
}

function offerFullScreen() {
  const root = document.documentElement;
  const enter = root.requestFullscreen?.bind(root) ?? root.webkitRequestFullscreen?.bind(root);
  const exit = document.exitFullscreen?.bind(document) ?? document.webkitExitFullscreen?.bind(document);
  if (enter === undefined || !(document.fullscreenEnabled ?? document.webkitFullscreenEnabled)) return;
  offer(button('zvo-full-screen'), () => {
    if (document.fullscreenElement ?? document.webkitFullscreenElement) exit();
    else enter();
  });
}

// host: the page (getView, setView) and its navigation (zoomStep).
export function offerControls(host) {
  button('zvo-controls').hidden = false;
  offer(button('zvo-zoom-in'), () => host.navigation.zoomStep(1));
  offer(button('zvo-zoom-out'), () => host.navigation.zoomStep(-1));
  offerFullScreen();
  if (OrientationControl.available()) {
    const toggle = button('zvo-orientation');
    const control = new OrientationControl(host, toggle);
    offer(toggle, () => control.toggle());
    return control;
  }
  return null;
}

// Whether a key pressed in `target` belongs to the button that has the focus (Enter
// and space press it) rather than to the view.
export function pressesButton(event) {
  return event.target instanceof HTMLButtonElement && (event.key === 'Enter' || event.key === ' ');
}
