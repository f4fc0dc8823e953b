#!/usr/bin/env bash
# Starts the Pelt built in ./build. On a machine without a display it starts
# a virtual screen (Xvfb with the openbox window manager and a D-Bus session)
# first, says so, and saves a screenshot once the window is up.
set -euo pipefail
cd "$(dirname "$0")/.."
binary="$PWD/build/app/pelt"
[[ -x "$binary" ]] || { echo "Pelt is not built yet: run scripts/build.sh" >&2; exit 1; }

if [[ -n "${DISPLAY:-}" ]]; then
  exec "$binary"
fi

screenshot="${PELT_SCREENSHOT:-$PWD/build/pelt-screenshot.png}"
echo "No display: starting Pelt on a virtual screen (Xvfb, 1600×1000)."
echo "A screenshot will be saved to $screenshot; press Ctrl+C to quit."
exec tests/e2e/with-desktop.sh bash -c '
  "$1" &
  pelt=$!
  trap "kill -TERM $pelt 2>/dev/null" INT TERM
  shown=0
  for _ in $(seq 600); do
    xdotool search --onlyvisible --name "Pelt" >/dev/null 2>&1 && { shown=1; break; }
    kill -0 $pelt 2>/dev/null || break
    sleep 0.1
  done
  if [[ $shown == 1 ]]; then
    sleep 2
    import -window root "$2" && echo "Screenshot saved to $2"
  else
    echo "No Pelt window appeared within 60 s: no screenshot." >&2
  fi
  wait $pelt
' start "$binary" "$screenshot"
