#!/usr/bin/env bash
# The real viewer on the SDL backend under Xvfb with a window manager (twm, with its
# default settings, as a new user has it):
#   keys   the main window is transient for no window, and keys typed into it turn
#          the view;
#   exit   the window manager exits (and a new one starts and exits again) under the
#          running viewer: the viewer keeps running with its window, and logs at most
#          one X error;
#   class  a copy of the program under a temporary file's name (as a packed program
#          runs) has the window class "zevo", which taskbars show.
# Usage: xvfb_wm_test.sh keys|exit|class ZEVO ZVO. Exits 77 (skipped) where a tool is missing.
set -u
mode=$1
zevo=$2
zvo=$3
# shellcheck source=tests/viewer/xvfb_session.sh
source "$(dirname "$0")/xvfb_session.sh"
require_tools Xvfb twm xdotool xprop xwininfo import compare xdpyinfo
start_xvfb 800x600
# twm ends at once when the X server has none of its fonts (xfonts-75dpi).
start_wm twm || { echo "skipped: twm did not start"; wm_pid=; exit 77; }

"$zvo" demo -o "$work/demo.zvo" --width 512 >/dev/null || fail "zvo demo"
program=$zevo
if [[ $mode == class ]]; then
  program=$work/zvo062B.tmp
  cp "$zevo" "$program"
fi
open_viewer "$program" "$work/demo.zvo"

shot() { import -display "$DISPLAY" -window root "$1" 2>/dev/null; }
colours() { convert "$1" -format %k info: 2>/dev/null; }
pictured=0
for _ in $(seq 100); do
  shot "$work/before.png"
  if (($(colours "$work/before.png") > 200)); then pictured=1; break; fi
  sleep 0.1
done
((pictured)) || fail "the picture did not appear"
sleep 0.3

# The keyboard as a person reaches it: the pointer into the window (twm gives it the
# focus there), then a held arrow key typed on the keyboard, to no window in particular.
typed_key_turns_the_view() {
  local x y w h changed
  read -r x y w h < <(xwininfo -id "$viewer_window" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
                                                     /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}')
  xdotool mousemove $((x + w / 2 + 100)) $((y + h / 2))
  sleep 0.3
  shot "$work/before.png"
  xdotool keydown Right
  sleep 0.6
  xdotool keyup Right
  sleep 0.3
  shot "$work/after.png"
  changed=$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1 | cut -d' ' -f1)
  echo "pixels changed: $changed"
  [[ ${changed%.*} -gt 1000 ]]
}

case $mode in
keys)
  xprop -id "$viewer_window" WM_TRANSIENT_FOR | grep -q "not found" || fail "the main window is transient: $(xprop -id "$viewer_window" WM_TRANSIENT_FOR)"
  typed_key_turns_the_view || fail "a key typed into the window did not turn the view"
  ;;
exit)
  for round in 1 2; do
    kill "$wm_pid"
    wait "$wm_pid" 2>/dev/null
    wm_pid=
    sleep 1
    kill -0 "$viewer_pid" 2>/dev/null || fail "the viewer ended when the window manager exited (round $round)"
    xwininfo -id "$viewer_window" >/dev/null 2>&1 || fail "the viewer's window is gone (round $round)"
    if ((round == 1)); then start_wm twm || fail "twm did not start again"; fi
  done
  errors=$(grep -c "X error" "$work/stderr")
  echo "X errors logged: $errors"
  ((errors <= 1)) || fail "more than one X error logged"
  # The window is still the viewer's: under a window manager started again, a key typed
  # into it turns the view.
  start_wm twm || fail "twm did not start again"
  typed_key_turns_the_view || fail "the view no longer turns after the window manager exited"
  ;;
class)
  class=$(xprop -id "$viewer_window" WM_CLASS)
  echo "$class"
  [[ $class == 'WM_CLASS(STRING) = "zevo", "zevo"' ]] || fail "the window class is not zevo"
  ;;
esac
close_viewer
echo "ok"
exit 0
