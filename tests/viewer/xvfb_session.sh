# shellcheck shell=bash
# Sourced by the tests of the real viewer under Xvfb: a scratch folder ($work), an X
# server on a free display, a window manager, the viewer's window, and all of them ended
# and removed when the test exits (ZEVO_KEEP=FOLDER keeps a copy of the scratch folder).
# A missing tool, or a server or manager that does not start, skips the test (77).

# require_tools TOOL...: skips the test unless every tool is on PATH.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is missing"; exit 77; }
  done
}

work=$(mktemp -d)
xvfb_pid='' wm_pid='' viewer_pid='' viewer_window=''
cleanup() {
  [[ -n $viewer_pid ]] && kill "$viewer_pid" 2>/dev/null
  [[ -n $wm_pid ]] && kill "$wm_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  [[ -n ${ZEVO_KEEP:-} ]] && cp -r "$work" "$ZEVO_KEEP"
  rm -rf "$work"
}
trap cleanup EXIT
: >"$work/stderr"
fail() { echo "FAIL: $*"; echo "--- viewer's standard error:"; cat "$work/stderr"; exit 1; }

# start_xvfb WIDTHxHEIGHT: the X server, on the display number it picks itself and
# writes to the descriptor it is given; DISPLAY names it. HOME is the scratch folder, so
# that the window managers run with their defaults, not a configuration of the machine's.
start_xvfb() {
  local display_fd display=
  exec {display_fd}<> <(:)
  Xvfb -displayfd "$display_fd" -screen 0 "$1x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r -t 10 -u "$display_fd" display
  exec {display_fd}<&-
  [[ -n $display ]] || { echo "skipped: Xvfb did not start"; exit 77; }
  export DISPLAY=:$display HOME=$work XDG_CONFIG_HOME=$work/config
}

# start_wm COMMAND...: the window manager, running once it announces itself (an EWMH
# manager's check window; twm has none) and still running half a second later.
start_wm() {
  "$@" >>"$work/wm.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do
    [[ $1 == twm ]] && break
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
  done
  sleep 0.5
  kill -0 "$wm_pid" 2>/dev/null
}

# open_viewer PROGRAM ARGUMENT...: the viewer on the SDL backend, its standard error in
# $work/stderr; waits for its window ($viewer_window).
open_viewer() {
  ZEVO_BACKEND=sdl "$@" 2>>"$work/stderr" &
  viewer_pid=$!
  viewer_window=
  for _ in $(seq 100); do
    viewer_window=$(xdotool search --onlyvisible --name ZEVO 2>/dev/null | head -1) && [[ -n $viewer_window ]] && break
    sleep 0.05
  done
  [[ -n $viewer_window ]] || fail "no viewer window"
}

# close_viewer: ends the viewer and waits for it.
close_viewer() {
  kill "$viewer_pid"
  wait "$viewer_pid" 2>/dev/null
  viewer_pid=
}
