# Sourced by scripts/setup and scripts/windows/setup: runs the package manager so that
# another apt-get or dpkg at work at the same moment (an unattended upgrade, a second
# setup) is waited for instead of failing the setup at once with "Could not get lock".
#
# apt-get waits for dpkg's lock by itself only when asked (DPkg::Lock::Timeout), and
# never for the lock of its package lists (/var/lib/apt/lists/lock, taken by
# `apt-get update`); so the wait is ours, the same for every lock: a command that fails
# only because a lock is held is run again every few seconds, for up to
# ZEVO_APT_LOCK_WAIT seconds (default 300), and the first failure says who holds it.

# As root the commands run as they are, otherwise through sudo.
apt_sudo=()
if [[ $(id -u) -ne 0 ]]; then apt_sudo=(sudo); fi

# run_package_manager WHO COMMAND [ARGUMENT...]: runs COMMAND (apt-get, dpkg ...) with
# the C locale (its messages are read) and no questions asked, waiting for a held lock.
# WHO starts the lines it prints ("setup"). Returns COMMAND's status; standard output
# passes through, standard error is shown once the command has ended.
run_package_manager() {
  local who=$1
  shift
  local limit=${ZEVO_APT_LOCK_WAIT:-300} pause=${ZEVO_APT_LOCK_PAUSE:-3}
  local started=$SECONDS errors status waited=0 held
  errors=$(mktemp)
  while :; do
    status=0
    "${apt_sudo[@]}" env LC_ALL=C DEBIAN_FRONTEND=noninteractive "$@" 2>"$errors" || status=$?
    held=$(grep -m1 -E 'Could not get lock|is locked by another process|lock was locked by another process' "$errors" |
      sed 's/^E: //' || true)
    if ((status == 0)) || [[ -z $held ]]; then
      cat "$errors" >&2
      break
    fi
    if ((SECONDS - started >= limit)); then
      cat "$errors" >&2
      echo "$who: the package manager's lock is still held after $((SECONDS - started)) s; run the setup again once the other package manager is done" >&2
      break
    fi
    if ((!waited)); then
      echo "$who: another package manager is at work ($held); waiting for it, up to $limit s" >&2
      waited=1
    fi
    sleep "$pause"
  done
  ((!waited || status != 0)) || echo "$who: the package manager's lock is free after $((SECONDS - started)) s; going on" >&2
  rm -f "$errors"
  return "$status"
}
