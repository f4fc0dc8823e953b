#!/usr/bin/env bash
# Runs a command on a virtual desktop: Xvfb, the openbox window manager and a
# D-Bus session, so that focus, maximise and the active window behave as on
# a real desktop. Reuses an existing display when WITH_DESKTOP_REUSE=1 and
# DISPLAY is set.
#
# The X server keeps running between its clients (-noreset): a test's last
# window closing must not take the desktop away from the next one. Xvfb and
# the window manager get WITH_DESKTOP_WAIT seconds each (60 by default, for
# a loaded machine) to come up; one that does not ends the run with a
# message and exit status 1 instead of running the command on half a desktop.
set -euo pipefail

if [[ "${WITH_DESKTOP_REUSE:-0}" == 1 && -n "${DISPLAY:-}" ]]; then
  exec "$@"
fi

if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" || "${WITH_DESKTOP_INNER:-0}" != 1 ]]; then
  export WITH_DESKTOP_INNER=1
  exec dbus-run-session -- "$0" "$@"
fi

geometry="${WITH_DESKTOP_SCREEN:-1600x1000x24}"
wait_seconds="${WITH_DESKTOP_WAIT:-60}"
work=$(mktemp -d "${TMPDIR:-/tmp}/pelt-desktop-XXXXXX")
xvfb=
openbox_pid=

cleanup() {
  for pid in $openbox_pid $xvfb; do kill "$pid" 2>/dev/null || true; done
  for pid in $openbox_pid $xvfb; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Ends the run: what did not come up, and what it said.
give_up() {
  echo "with-desktop.sh: $1" >&2
  if [[ -s "$2" ]]; then
    echo "--- its output:" >&2
    tail -n 20 "$2" >&2
  fi
  exit 1
}

alive() { kill -0 "$1" 2>/dev/null; }

# Polls `check` until it succeeds, `pid` ends or the wait runs out (counted
# in whole seconds, so at least the full wait); answers 0, 1 (ended) or 2
# (ran out).
await() {
  local pid=$1 check=$2 deadline=$((SECONDS + wait_seconds + 1))
  until $check; do
    alive "$pid" || return 1
    ((SECONDS < deadline)) || return 2
    sleep 0.05
  done
}

# Xvfb writes its display number once it accepts connections.
Xvfb -displayfd 5 -screen 0 "$geometry" -nolisten tcp -noreset \
  5>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
display_written() { [[ -s "$work/display" ]]; }
status=0
await "$xvfb" display_written || status=$?
case $status in
  1) give_up "Xvfb ended before its display was ready" "$work/xvfb.log" ;;
  2) give_up "Xvfb did not start within ${wait_seconds}s (WITH_DESKTOP_WAIT)" "$work/xvfb.log" ;;
esac
export DISPLAY=":$(head -n1 "$work/display")"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
openbox_pid=$!
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
status=0
await "$openbox_pid" wm_ready || status=$?
case $status in
  1) give_up "openbox ended before it managed the screen" "$work/openbox.log" ;;
  2) give_up "openbox did not manage the screen within ${wait_seconds}s (WITH_DESKTOP_WAIT)" "$work/openbox.log" ;;
esac

# Not exec: the trap above ends the desktop once the command has.
status=0
"$@" || status=$?
exit "$status"
