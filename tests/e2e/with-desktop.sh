#!/usr/bin/env bash
# Runs a command on a virtual desktop: Xvfb, the openbox window manager and a
# D-Bus session, so that focus, maximise and the active window behave as on
# a real desktop. Reuses an existing display when WITH_DESKTOP_REUSE=1 and
# DISPLAY is set.
set -euo pipefail

if [[ "${WITH_DESKTOP_REUSE:-0}" == 1 && -n "${DISPLAY:-}" ]]; then
  exec "$@"
fi

if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" || "${WITH_DESKTOP_INNER:-0}" != 1 ]]; then
  export WITH_DESKTOP_INNER=1
  exec dbus-run-session -- "$0" "$@"
fi

geometry="${WITH_DESKTOP_SCREEN:-1600x1000x24}"
display_file=$(mktemp)
Xvfb -displayfd 5 -screen 0 "$geometry" -nolisten tcp 5>"$display_file" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do
  [[ -s "$display_file" ]] && break
  sleep 0.05
done
export DISPLAY=":$(head -n1 "$display_file")"
rm -f "$display_file"

openbox --sm-disable >/dev/null 2>&1 &
openbox_pid=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done

cleanup() {
  kill "$openbox_pid" "$xvfb" 2>/dev/null || true
  wait "$openbox_pid" "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
"$@"
