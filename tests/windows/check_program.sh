#!/usr/bin/env bash
# check_program.sh OBJDUMP gui|console PROGRAM.exe MAJOR.MINOR
# Fails unless PROGRAM is a 32-bit x86 PE file of the given subsystem whose every
# imported DLL is one that Windows itself provides (so it runs on a bare system,
# 32- or 64-bit, without mingw's runtime DLLs beside it), and whose headers name
# MAJOR.MINOR as the oldest Windows it runs on (operating system and subsystem version).
# A program that imports GetTickCount64 must say 6.0 (Vista) at least.
set -euo pipefail
objdump=$1 kind=$2 program=$3 oldest=$4

system_dlls=(advapi32 comctl32 comdlg32 gdi32 imm32 kernel32 lz32 msvcrt ntdll ole32 oleaut32
  shell32 shlwapi user32 version winmm)

headers=$("$objdump" -p "$program")
status=0
if ! grep -q 'file format pei-i386' <<<"$headers"; then
  echo "$program: not a 32-bit x86 PE program" >&2
  status=1
fi
case $kind in
gui) want='(Windows GUI)' ;;
console) want='(Windows CUI)' ;;
*) echo "unknown kind $kind" >&2; exit 2 ;;
esac
subsystem=$(sed -n 's/^Subsystem[[:space:]]*[0-9a-f]*[[:space:]]*//p' <<<"$headers")
if [[ $subsystem != "$want" ]]; then
  echo "$program: subsystem is $subsystem, wanted $want" >&2
  status=1
fi
for field in MajorOSystemVersion MajorSubsystemVersion; do
  minor_field=${field/Major/Minor}
  major=$(sed -n "s/^$field[[:space:]]*//p" <<<"$headers")
  minor=$(sed -n "s/^$minor_field[[:space:]]*//p" <<<"$headers")
  if [[ "$major.$minor" != "$oldest" ]]; then
    echo "$program: $field.$minor_field is $major.$minor, wanted $oldest" >&2
    status=1
  fi
done
if grep -q 'GetTickCount64' <<<"$headers" && ((${oldest%%.*} < 6)); then
  echo "$program: imports GetTickCount64 (Windows Vista) but claims $oldest" >&2
  status=1
fi
while read -r dll; do
  base=$(tr '[:upper:]' '[:lower:]' <<<"${dll%.[dD][lL][lL]}")
  if [[ " ${system_dlls[*]} " != *" $base "* ]]; then
    echo "$program: imports $dll, which Windows does not provide" >&2
    status=1
  fi
done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
((status == 0)) && echo "$program: $kind program, imports $(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr '\n' ' ')"
exit $status
