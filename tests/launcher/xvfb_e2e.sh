#!/usr/bin/env bash
# A packed launcher starts the real viewer under Xvfb: the window shows the picture while
# both temporary files exist; closing the window (Alt+F4) ends the launcher with 0 and
# removes both files. Skipped (77) when Xvfb, xdotool or ImageMagick is missing.
# usage: xvfb_e2e.sh ZVO ZEVO ZEVOMAIL
set -u

if [[ ${1:-} != --inner ]]; then
  zvo=$1 viewer=$2 launcher=$3
  for tool in xvfb-run xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
  done
  work=$(mktemp -d "${TMPDIR:-/tmp}/zevo-launcher-xvfb.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  mkdir "$work/tmp"
  "$zvo" demo -o "$work/demo.zvo" --width 256 >/dev/null || exit 1
  "$zvo" pack --image "$work/demo.zvo" --viewer "$viewer" --launcher "$launcher" -o "$work/packed" >/dev/null || exit 1
  timeout 60 xvfb-run -a -s "-screen 0 640x480x24" bash "$0" --inner "$work"
  exit $?
fi

work=$2
fail() { echo "FAIL: $*"; [[ -n ${viewerPid:-} ]] && kill "$viewerPid" 2>/dev/null; kill "$pid" 2>/dev/null; exit 1; }
export TMPDIR=$work/tmp
unset ZEVO_BACKEND
"$work/packed" & pid=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --name . | head -1)
[[ -n $window ]] || fail "no window appeared"
viewerPid=$(xdotool getwindowpid "$window" 2>/dev/null || true)
files=("$TMPDIR"/zvo*.tmp)
(( ${#files[@]} == 2 )) || fail "expected the viewer and the picture in $TMPDIR, found: ${files[*]}"

# The picture shows: the window's own rectangle holds many colours (an empty one holds one).
eval "$(xdotool getwindowgeometry --shell "$window")"
colours=0
for _ in $(seq 40); do
  import -window root "$work/shot.png" 2>/dev/null
  colours=$(convert "$work/shot.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -format %k info:)
  (( colours > 100 )) && break
  sleep 0.25
done
(( colours > 100 )) || fail "the window shows no picture ($colours colours)"

xdotool windowfocus --sync "$window"
xdotool key alt+F4
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the launcher did not end after the window was closed"
wait "$pid"; code=$?
(( code == 0 )) || fail "the launcher ended with $code"
left=$(ls -A "$TMPDIR")
[[ -z $left ]] || fail "left in $TMPDIR: $left"
echo "ok: picture shown ($colours colours), launcher ended with 0, nothing left"
