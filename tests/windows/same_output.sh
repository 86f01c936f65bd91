#!/usr/bin/env bash
# same_output.sh NATIVE_ZVO WINDOWS_ZVO WINE_RUN
# The Linux and the Windows build of zvo must write the same files: the demo picture of
# every kind byte for byte, a tour of two of them packed into a Windows program byte for
# byte, the demo's decoded pixels at every display depth, and the frames
# the renderer draws of it (accelerated, plain and exact loops). 16 bits per pixel is
# dithered with a random table (seeded from the clock), so there each channel may
# differ by one 5-bit level and no more. The renderer projects through the C library's
# trigonometric functions, whose last bits differ between the two systems' runtimes:
# a frame may differ in a few pixels (at most 1 in 1000), which then sample the
# neighbouring source pixel.
# Exits 77 (skipped) when there is no Linux build to compare with.
set -euo pipefail
native=$1 windows=$2 wine_run=$3
if [[ ! -x $native ]]; then
  echo "no Linux zvo at $native: nothing to compare with"
  exit 77
fi
unset ZEVO_TEST_RESULTS # these runs are not test programs of their own
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zevo-same-output.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

status=0
differs() { echo "differs: $*" >&2; status=1; }
for kind in two one mirrored; do
  "$native" demo -o "linux-$kind.zvo" --kind "$kind" --width 256 >/dev/null
  "$wine_run" "$windows" demo -o "windows-$kind.zvo" --kind "$kind" --width 256 >/dev/null
  cmp -s "linux-$kind.zvo" "windows-$kind.zvo" || differs "zvo demo --kind $kind"
done
# A tour packed into a Windows program: the same bytes from both builds, so that what
# the Linux zvo packs is the program the Windows tour test runs under Wine.
cat >tour.json <<'JSON'
{"default": {"firstScene": "hall"}, "scenes": {
  "hall": {"title": "Hall", "panorama": "linux-two.zvo",
           "hotSpots": [{"type": "scene", "yaw": 0, "pitch": 0, "text": "To the yard", "sceneId": "yard"}]},
  "yard": {"title": "Yard", "panorama": "linux-one.zvo", "yaw": 90,
           "hotSpots": [{"type": "scene", "yaw": 0, "pitch": 0, "sceneId": "hall"}]}}}
JSON
"$native" pack --target windows --image tour.json -o linux-tour.exe >/dev/null
"$wine_run" "$windows" pack --image tour.json -o windows-tour.exe >/dev/null
cmp -s linux-tour.exe windows-tour.exe || differs "zvo pack --target windows of a tour"
for depth in 8 16 24 32; do
  "$native" decode linux-two.zvo --depth "$depth" -o "linux-$depth.png" >/dev/null
  "$wine_run" "$windows" decode linux-two.zvo --depth "$depth" -o "windows-$depth.png" >/dev/null
  if ((depth == 16)); then
    # One 5-bit level in every channel is 8/255 each, sqrt(3) * 8 / 255 = 5.4 % in all.
    pixels=$(compare -metric AE -fuzz 5.5% "linux-$depth.png" "windows-$depth.png" null: 2>&1 || true)
    [[ $pixels == 0 ]] || differs "zvo decode --depth 16: $pixels pixels beyond one level"
  else
    cmp -s "linux-$depth.png" "windows-$depth.png" || differs "zvo decode --depth $depth"
  fi
done
# close_frames DEPTH A.png B.png: at most 1 pixel in 1000 differs (beyond one 5-bit
# level in each channel at 16 bits per pixel: sqrt(3) * 8 / 255 = 5.4 % in all).
close_frames() {
  local fuzz=0 pixels
  (($1 == 16)) && fuzz=5.5%
  pixels=$(compare -metric AE -fuzz "$fuzz" "$2" "$3" null: 2>&1 || true)
  [[ $pixels =~ ^[0-9]+$ ]] && ((pixels * 1000 <= 160 * 120))
}
views=("" "--view 30,20,10,1.5" "--view -150,-60,45,0.6")
for kind in two one mirrored; do
  for depth in 8 16 24; do
    for mode in "" --plain --exact; do
      for v in "${!views[@]}"; do
        name=render-$kind-$depth${mode:+-${mode#--}}-$v
        # shellcheck disable=SC2086 # the view is two words or none
        "$native" render "linux-$kind.zvo" -o "linux-$name.png" --depth "$depth" --size 160x120 $mode ${views[$v]} >/dev/null
        # shellcheck disable=SC2086
        "$wine_run" "$windows" render "linux-$kind.zvo" -o "windows-$name.png" --depth "$depth" --size 160x120 \
          $mode ${views[$v]} >/dev/null
        close_frames "$depth" "linux-$name.png" "windows-$name.png" ||
          differs "zvo render --kind $kind --depth $depth $mode ${views[$v]}"
      done
    done
  done
done

((status == 0)) && echo "the Linux and the Windows zvo wrote the same files"
exit $status
