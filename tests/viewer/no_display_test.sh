#!/usr/bin/env bash
# The viewer with no display to open and no ZEVO_BACKEND: one line on standard error and
# an end, never a window that nobody sees waiting for input. A packed program ends the
# same way (its launcher then ends with 0, as after any viewer, and says that the viewer
# did not).
# Usage: no_display_test.sh ZEVO ZVO ZEVOMAIL
set -u
zevo=$1 zvo=$2 zevomail=$3
line='zevo: cannot open a display (set DISPLAY, or ZEVO_BACKEND=headless for no window)'
launcher_line='zevomail: the viewer ended with exit code 1; the launcher exits with 0 all the same, as it does whenever the viewer has run'
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp"
"$zvo" demo -o "$work/demo.zvo" --width 256 >/dev/null || { echo "FAIL: zvo demo"; exit 1; }
"$zvo" pack --image "$work/demo.zvo" --viewer "$zevo" --launcher "$zevomail" -o "$work/packed" >/dev/null ||
  { echo "FAIL: zvo pack"; exit 1; }
unused=
for n in $(seq 200 299); do
  [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]] && { unused=:$n; break; }
done

failed=0
# what | display | expected status | program and arguments
while IFS='|' read -r what display status program; do
  [[ -n $what ]] || continue
  [[ $display == unused && -z $unused ]] && continue
  env=(-u DISPLAY -u WAYLAND_DISPLAY -u ZEVO_BACKEND)
  [[ $display == unused ]] && env+=("DISPLAY=$unused")
  # shellcheck disable=SC2086
  env "${env[@]}" TMPDIR="$work/tmp" timeout 10 $program >"$work/out" 2>"$work/err"
  got=$?
  expected=$line
  [[ $program == "$work/packed" ]] && expected=$line$'\n'$launcher_line
  if ((got != status)) || [[ $(cat "$work/err") != "$expected" ]]; then
    echo "FAIL: $what: status $got (expected $status), standard error:"
    cat "$work/err"
    failed=1
  else
    echo "ok: $what"
  fi
done <<CASES
picture, no display set|none|1|$zevo $work/demo.zvo
-h, no display set|none|1|$zevo -h
picture, a display that does not exist|unused|1|$zevo $work/demo.zvo
packed program, no display set|none|0|$work/packed
CASES
[[ -z $(ls -A "$work/tmp") ]] || { echo "FAIL: left behind: $(ls -A "$work/tmp")"; failed=1; }
exit $failed
