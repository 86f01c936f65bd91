#!/usr/bin/env bash
# The setups' package-manager runner waits for a lock another process holds and then
# goes on, gives up with one line when it is held too long, and does not wait on other
# failures. apt-get runs for real on a private, empty package state (its own lists,
# cache and dpkg status in a scratch folder: nothing is fetched or installed), whose
# locks a small python3 program holds as apt and dpkg hold theirs (fcntl locks).
# Skipped (77) without apt-get or python3.
# usage: apt_lock_test.sh scripts/apt-lock.bash
set -u
for tool in apt-get python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
# shellcheck source=scripts/apt-lock.bash
source "$1"
apt_sudo=() # the private package state needs no root
export ZEVO_APT_LOCK_PAUSE=0.2

work=$(mktemp -d "${TMPDIR:-/tmp}/zevo-apt-lock.XXXXXX")
holder=
trap '[[ -n $holder ]] && kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/parts" "$work/dpkg/updates"
touch "$work/sources.list" "$work/dpkg/status"
apt_private=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=$work/parts"
  -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache" -o "Dir::State::status=$work/dpkg/status")

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# hold LOCKFILE SECONDS: holds an fcntl write lock on LOCKFILE for SECONDS in the
# background, once it is taken.
hold() {
  rm -f "$work/held"
  python3 - "$1" "$2" "$work/held" <<'PY' &
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o640)
fcntl.lockf(fd, fcntl.LOCK_EX)
open(sys.argv[3], "w").close()
time.sleep(float(sys.argv[2]))
PY
  holder=$!
  for _ in $(seq 100); do [[ -e $work/held ]] && return; sleep 0.05; done
  fail "the lock on $1 was never taken"
}

# run LIMIT COMMAND...: runs the runner with ZEVO_APT_LOCK_WAIT=LIMIT; sets status,
# seconds (elapsed, whole) and errors (what it printed on standard error).
run() {
  local limit=$1 began=$SECONDS
  shift
  status=0
  ZEVO_APT_LOCK_WAIT=$limit run_package_manager test "$@" >/dev/null 2>"$work/errors" || status=$?
  seconds=$((SECONDS - began))
  errors=$(cat "$work/errors")
}

finish_holder() { wait "$holder" 2>/dev/null; holder=; }

# The lists lock, held for 3 s by "another apt-get update": the update waits and succeeds.
hold "$work/lists/lock" 3
run 60 apt-get "${apt_private[@]}" update
finish_holder
((status == 0)) || fail "update with the lists lock held ended with $status: $errors"
((seconds >= 2)) || fail "update did not wait for the lists lock (${seconds} s)"
[[ $errors == *"another package manager is at work (Could not get lock $work/lists/lock"*"waiting for it, up to 60 s"* ]] ||
  fail "update did not say that it waits and for which lock: $errors"
[[ $errors == *"lock is free after"*"going on"* ]] || fail "update did not say that it goes on: $errors"

# dpkg's frontend lock, held for 3 s: a command that needs dpkg's lock waits too.
hold "$work/dpkg/lock-frontend" 3
run 60 apt-get "${apt_private[@]}" check
finish_holder
((status == 0)) || fail "check with dpkg's lock held ended with $status: $errors"
((seconds >= 2)) || fail "check did not wait for dpkg's lock (${seconds} s)"
[[ $errors == *"Could not get lock $work/dpkg/lock-frontend"* ]] || fail "check did not name dpkg's lock: $errors"

# A lock held longer than the limit: one line says so and the failure stands.
hold "$work/lists/lock" 30
run 2 apt-get "${apt_private[@]}" update
kill "$holder" 2>/dev/null
finish_holder
((status != 0)) || fail "update succeeded though the lock stayed held"
((seconds >= 2 && seconds < 10)) || fail "update gave up after ${seconds} s, not after the 2 s limit"
[[ $errors == *"the package manager's lock is still held after"* ]] || fail "no line said the lock is still held: $errors"

# Any other failure is not waited on: it shows at once, as apt-get said it.
run 60 apt-get "${apt_private[@]}" install -y zevo-no-such-package
((status != 0)) || fail "installing a missing package succeeded"
((seconds < 5)) || fail "a failure that is no lock was waited on (${seconds} s)"
[[ $errors == *"Unable to locate package zevo-no-such-package"* && $errors != *waiting* ]] ||
  fail "the failure was not shown as apt-get gave it: $errors"

((failures == 0)) || exit 1
echo "apt lock: every case passed"
