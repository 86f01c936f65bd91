#!/usr/bin/env bash
# Full screen and back under a real window manager (openbox, xfwm4 or twm) on Xvfb, as
# the viewer runs on the SDL backend:
#   keys    F11 enters, Escape leaves, F11 enters and F11 leaves again;
#   double  a double click enters and another leaves;
#   start   -f opens in full screen and Escape leaves.
# In full screen the client area covers the screen (twm knows no full-screen state: it
# keeps its frame, which must lie off the screen). Back in a window, the frame is back as
# it was (the Motif hints ask for decorations again, the frame extents and the frame's
# geometry are those from before) and the window is where it was, at its size; after the
# key round trips the window shows exactly the view it showed before, zoom included.
# Usage: xvfb_full_screen_test.sh openbox|xfwm4|twm keys|double|start ZEVO ZVO.
# Exits 77 (skipped) where a tool or the window manager is missing.
set -u
wm=$1
mode=$2
zevo=$3
zvo=$4
# shellcheck source=tests/viewer/xvfb_session.sh
source "$(dirname "$0")/xvfb_session.sh"
require_tools Xvfb "$wm" xdotool xprop xwininfo import compare
wm_command=("$wm")
case $wm in
openbox) wm_command=(openbox --sm-disable) ;;
# xfwm4 reads its settings over a session bus, and does not start without one.
xfwm4)
  require_tools dbus-run-session
  wm_command=(dbus-run-session -- xfwm4 --compositor=off)
  ;;
esac

# Wider than the window's largest size, so that full screen raises the smallest zoom.
screen_width=1280 screen_height=1024
start_xvfb ${screen_width}x${screen_height}
start_wm "${wm_command[@]}" || { echo "skipped: $wm did not start"; cat "$work/wm.log"; wm_pid=; exit 77; }

"$zvo" demo -o "$work/demo.zvo" --width 1024 >/dev/null || fail "zvo demo"

# Starts the viewer on the demo with the given switches and waits for its window.
start_viewer() { open_viewer "$zevo" "$@" "$work/demo.zvo"; }

# The client area's place and size: "X Y WIDTH HEIGHT".
client_geometry() {
  xwininfo -id "$viewer_window" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
                                       /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}
# The window manager's frame (the client's parent) the same way, or "none".
frame_geometry() {
  local parent
  parent=$(xwininfo -id "$viewer_window" -tree | awk '/Parent window id/{print $4}')
  [[ -n $parent ]] || { echo none; return; }
  xwininfo -id "$parent" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
                                /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}
# What decides the frame: the decorations asked for and the extents the manager reports.
frame_state() {
  echo "frame: $(frame_geometry)"
  xprop -id "$viewer_window" _MOTIF_WM_HINTS _NET_FRAME_EXTENTS 2>&1 | sed 's/^/  /'
}
# The client area's pixels once they stop changing.
settled_shot() {
  local previous=$work/settle.png
  import -window "$viewer_window" "$previous" 2>/dev/null
  for _ in $(seq 10); do
    sleep 1.5
    import -window "$viewer_window" "$1" 2>/dev/null
    [[ $(compare -metric AE "$previous" "$1" null: 2>&1 | cut -d' ' -f1) == 0 ]] && return 0
    cp "$1" "$previous"
  done
  return 1
}
wait_picture() {
  for _ in $(seq 100); do
    import -window "$viewer_window" "$work/picture.png" 2>/dev/null
    (($(convert "$work/picture.png" -format %k info: 2>/dev/null || echo 0) > 200)) && return 0
    sleep 0.1
  done
  fail "the picture did not appear"
}
pointer_into_window() {
  local x y w h
  read -r x y w h < <(client_geometry)
  xdotool mousemove $((x + w / 3)) $((y + h / 3))
  sleep 0.3
}

# Waits until the client covers the screen; checks the full-screen state where the
# manager has one.
expect_full_screen() {
  local geometry=
  for _ in $(seq 50); do
    geometry=$(client_geometry)
    [[ $geometry == "0 0 $screen_width $screen_height" ]] && break
    sleep 0.1
  done
  echo "full screen: $geometry"
  [[ $geometry == "0 0 $screen_width $screen_height" ]] || fail "$1: full screen does not cover the screen ($geometry)"
  if [[ $wm != twm ]]; then
    xprop -id "$viewer_window" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN ||
      fail "$1: no full-screen state: $(xprop -id "$viewer_window" _NET_WM_STATE)"
  fi
}
# Waits until the client is back at `$2` ("X Y WIDTH HEIGHT") and its frame as `$3`.
expect_window() {
  local geometry= frame=
  for _ in $(seq 50); do
    geometry=$(client_geometry)
    frame=$(frame_state)
    [[ $geometry == "$2" && $frame == "$3" ]] && break
    sleep 0.1
  done
  echo "window: $geometry"
  echo "$frame"
  [[ $geometry == "$2" ]] || fail "$1: the window is at $geometry, not at $2 as before"
  [[ $frame == "$3" ]] || fail "$1: the frame is not what it was:
$frame
before:
$3"
}
press() {
  xdotool key "$1"
  sleep 0.2
}
double_click() {
  xdotool click --repeat 2 --delay 60 1
  sleep 0.2
}

case $mode in
keys)
  start_viewer
  wait_picture
  pointer_into_window
  settled_shot "$work/before.png" || fail "the view does not settle"
  before=$(client_geometry)
  frame_before=$(frame_state)
  echo "before: $before"
  echo "$frame_before"
  [[ $frame_before == *"_NET_FRAME_EXTENTS"* ]] || fail "no frame state read"
  leave=Escape
  for round in 1 2; do
    press F11
    expect_full_screen "F11 (round $round)"
    press $leave
    expect_window "$leave (round $round)" "$before" "$frame_before"
    leave=F11
  done
  settled_shot "$work/after.png" || fail "the view does not settle after full screen"
  # The logo in the lower right corner is no part of the view: the first paint draws it,
  # after full screen it comes back only once the view has been still for the logo
  # delay (15 s).
  read -r _ _ w h < <(client_geometry)
  for shot in before after; do
    convert "$work/$shot.png" -fill black -draw "rectangle $((w - 56)),$((h - 46)) $((w - 1)),$((h - 1))" "$work/$shot-view.png"
  done
  changed=$(compare -metric AE "$work/before-view.png" "$work/after-view.png" null: 2>&1 | cut -d' ' -f1)
  echo "pixels of the view changed by the round trips: $changed"
  [[ $changed == 0 ]] || fail "the view is not the one the window showed before full screen"
  ;;
double)
  start_viewer
  wait_picture
  pointer_into_window
  before=$(client_geometry)
  frame_before=$(frame_state)
  double_click
  expect_full_screen "double click"
  double_click
  expect_window "double click" "$before" "$frame_before"
  ;;
start)
  # The place and frame the window has when it opens without -f.
  start_viewer
  wait_picture
  sleep 0.5
  opened=$(client_geometry)
  frame_opened=$(frame_state)
  close_viewer
  start_viewer -f
  wait_picture
  expect_full_screen "-f"
  pointer_into_window
  press Escape
  expect_window "Escape after -f" "$opened" "$frame_opened"
  ;;
esac
kill -0 "$viewer_pid" 2>/dev/null || fail "the viewer ended"
close_viewer
echo "ok"
exit 0
