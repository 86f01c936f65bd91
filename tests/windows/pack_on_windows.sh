#!/usr/bin/env bash
# pack_on_windows.sh WINE_RUN ZVO.exe OBJDUMP
# zvo.exe, run under Wine in its build tree, packs the demo picture with the build's
# zevomail.exe and zevo.exe (its defaults beside it), and refuses --target linux as wrong
# usage. The packed program and the viewer it carries hold no debug sections, and
# wrestool lists the packed program's resources: the carried three, the icon and the
# launcher's version block. Skips (77) without wrestool.
set -euo pipefail
wine_run=$1 zvo=$2 objdump=$3
command -v wrestool >/dev/null || { echo "no wrestool (Debian package icoutils)"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zevo-pack-windows.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

"$wine_run" "$zvo" demo -o demo.zvo >/dev/null
"$wine_run" "$zvo" pack --image demo.zvo -o packed.exe || fail "zvo.exe pack exited $?"
[[ -s packed.exe ]] || { echo "FAIL: no packed program" >&2; exit 1; }

code=0
"$wine_run" "$zvo" pack --target linux --image demo.zvo -o linux.out 2>linux.err || code=$?
[[ $code == 2 ]] || fail "--target linux exited $code, wanted 2 (wrong usage)"
grep -q -- "--target linux" linux.err || fail "--target linux: the message does not name the option"
[[ ! -e linux.out ]] || fail "--target linux wrote a file"

listing=$(wrestool -l packed.exe 2>&1) || fail "wrestool cannot read the packed program: $listing"
for resource in "--type='EXE' --name=101" "--type='ZEVO' --name=102" "--type='FLAGS' --name=103" \
  "--type=14 --name=128" "--type=16 --name=1"; do
  grep -qF -- "$resource" <<<"$listing" || fail "wrestool does not list $resource"
done

! "$objdump" -h packed.exe | grep -q '\.debug' || fail "the packed program keeps debug sections"
wrestool -x --raw --type=EXE --name=101 packed.exe >viewer.szdd
"$wine_run" "$zvo" lz expand viewer.szdd -o viewer.exe >/dev/null
"$objdump" -h viewer.exe >/dev/null || fail "the carried viewer is no longer a program objdump reads"
! "$objdump" -h viewer.exe | grep -q '\.debug' || fail "the carried viewer keeps debug sections"
echo "packed: $(stat -c %s packed.exe) bytes, carried viewer $(stat -c %s viewer.exe) bytes expanded"
exit $status
