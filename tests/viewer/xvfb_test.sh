#!/usr/bin/env bash
# The real viewer on the SDL backend under Xvfb: waits for the picture to appear, sends
# an arrow key with xdotool while it is held, and checks that the screen changed; the
# wheel zooms; F11 covers the screen and gives the window back where it was.
# Exits 77 (skipped) where Xvfb, xdotool or ImageMagick's import are missing.
set -u
zevo=$1
zvo=$2
# shellcheck source=tests/viewer/xvfb_session.sh
source "$(dirname "$0")/xvfb_session.sh"
require_tools Xvfb xdotool import compare xdpyinfo
start_xvfb 800x600

"$zvo" demo -o "$work/demo.zvo" --width 512 >/dev/null || fail "zvo demo"
open_viewer "$zevo" "$work/demo.zvo"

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
shot "$work/before.png"

xdotool windowactivate --sync "$viewer_window" >/dev/null 2>&1 || xdotool windowfocus "$viewer_window" >/dev/null 2>&1
xdotool keydown --window "$viewer_window" Right
sleep 0.6
xdotool keyup --window "$viewer_window" Right
sleep 0.3
shot "$work/after.png"

changed=$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1 | cut -d' ' -f1)
echo "pixels changed: $changed"
[[ ${changed%.*} -gt 1000 ]] || fail "the view did not move"

geometry() {  # prints "left top width height" of an X window
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2}
                           END{print x, y, w, h}'
}

# The wheel over the window zooms.
read -r vx vy vw vh < <(geometry "$viewer_window")
xdotool mousemove $((vx + vw / 4)) $((vy + vh / 4))
sleep 0.3
shot "$work/before.png"
xdotool click --repeat 3 --delay 50 4
sleep 0.5
shot "$work/after.png"
changed=$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1 | cut -d' ' -f1)
echo "pixels changed by the wheel: $changed"
[[ ${changed%.*} -gt 1000 ]] || fail "the wheel did not zoom"

# F11: the whole screen, then the window again at its place and size.
windowed=$(geometry "$viewer_window")
xdotool key --window "$viewer_window" F11
sleep 0.8
read -r fx fy fw fh < <(geometry "$viewer_window")
echo "full screen: ${fw}x${fh}+${fx}+${fy}"
[[ "$fx $fy $fw $fh" == "0 0 800 600" ]] || fail "F11 did not cover the screen"
xdotool key --window "$viewer_window" F11
sleep 0.8
[[ $(geometry "$viewer_window") == "$windowed" ]] || fail "the window came back as $(geometry "$viewer_window"), not $windowed"

# F1: the help dialog, centred on the viewer where the X server shows it; a key that is
# none of its own leaves it open, a click inside closes it.
help_window() {  # the viewer's top-level window titled "ZEVO Help"
  xwininfo -root -tree | awk '/"ZEVO Help": \("zevo"/ {print $1; exit}'
}
xdotool key --window "$viewer_window" F1
dialog=
for _ in $(seq 60); do dialog=$(help_window); [[ -n $dialog ]] && break; sleep 0.05; done
[[ -n $dialog ]] || fail "F1 opened no help dialog"
sleep 0.4
read -r vx vy vw vh < <(geometry "$viewer_window")
read -r dx dy dw dh < <(geometry "$dialog")
# The viewer's frame is the layer's own: its caption above the client area moves the
# centre of the whole window up by half the caption's height.
off_x=$(((dx + dw / 2) - (vx + vw / 2)))
off_y=$(((dy + dh / 2) - (vy + vh / 2)))
echo "help dialog ${dw}x${dh}+${dx}+${dy} on viewer ${vw}x${vh}+${vx}+${vy}: centre offset $off_x,$off_y"
((off_x >= -2 && off_x <= 2 && off_y >= -14 && off_y <= 2)) || fail "the help dialog is not centred"
xdotool key --window "$dialog" space
sleep 0.3
[[ -n $(help_window) ]] || fail "a key closed the help dialog"
xdotool mousemove $((dx + dw / 2)) $((dy + dh - 10)) click 1
for _ in $(seq 40); do [[ -z $(help_window) ]] && break; sleep 0.05; done
[[ -z $(help_window) ]] || fail "a click did not close the help dialog"

# The keyboard is the viewer's again: a held arrow key turns the view.
sleep 0.3
shot "$work/before.png"
xdotool keydown Left
sleep 0.6
xdotool keyup Left
sleep 0.3
shot "$work/after.png"
changed=$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1 | cut -d' ' -f1)
echo "pixels changed after the help dialog: $changed"
[[ ${changed%.*} -gt 1000 ]] || fail "keys no longer reach the viewer after the help dialog"

# Alt+Space, Alt held a moment as a person does: the system menu opens and stays; its
# About item opens the About box; Return closes it and the viewer keeps the keyboard.
titled() { xwininfo -root -tree | grep -c "\"$1\": (\"zevo\""; }
untitled_window() {  # the viewer's other, untitled top-level window
  xwininfo -root -tree | awk -v main="$viewer_window" '/\(has no name\): \("zevo"/ && $1 != sprintf("0x%x", main) {print $1; exit}'
}
xdotool keydown alt keydown space
sleep 0.25
xdotool keyup space keyup alt
sleep 0.4
menu=$(untitled_window)
[[ -n $menu ]] || fail "Alt+Space opened no system menu, or it closed at once"
xdotool key a
for _ in $(seq 40); do (($(titled About...) > 0)) && break; sleep 0.05; done
(($(titled About...) > 0)) || fail "the menu's About item opened no About box"
xdotool key Return
for _ in $(seq 40); do (($(titled About...) == 0)) && break; sleep 0.05; done
(($(titled About...) == 0)) || fail "Return did not close the About box"
xdotool key alt+F4
for _ in $(seq 60); do kill -0 "$viewer_pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$viewer_pid" 2>/dev/null && fail "Alt+F4 did not close the viewer"
wait "$viewer_pid" 2>/dev/null
viewer_pid=
exit 0
