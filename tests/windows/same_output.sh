#!/usr/bin/env bash
# same_output.sh NATIVE_ZVO WINDOWS_ZVO WINE_RUN
# The Linux and the Windows build of zvo must write the same files: the demo picture of
# every kind byte for byte, and its decoded pixels at every display depth. 16 bits per
# pixel is dithered with a random table (seeded from the clock), so there each channel
# may differ by one 5-bit level and no more.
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
((status == 0)) && echo "the Linux and the Windows zvo wrote the same files"
exit $status
