#!/bin/sh
# Stand-in default browser for tests: records every address it is asked to
# open, one per line, and in "fetch" mode also downloads it with curl.
#
# Log file: $PELT_TEST_BROWSER_LOG, else the path written in the file
# "log-path" next to this script, else "opened.log" next to this script.
# Mode: $PELT_TEST_BROWSER_MODE, else the word in the file "mode" next to this
# script, else "record".
# In fetch mode each download is kept as <log>.d/<n>.body and <n>.headers, and
# "<n> <http status> <address>" is appended to <log>.fetched when curl is done
# (status 000 when the address could not be fetched).
set -u

here=$(dirname "$(readlink -f "$0")")

log=${PELT_TEST_BROWSER_LOG:-}
if [ -z "$log" ] && [ -s "$here/log-path" ]; then
  log=$(cat "$here/log-path")
fi
[ -n "$log" ] || log=$here/opened.log

mode=${PELT_TEST_BROWSER_MODE:-}
if [ -z "$mode" ] && [ -s "$here/mode" ]; then
  mode=$(cat "$here/mode")
fi
[ -n "$mode" ] || mode=record

for address in "$@"; do
  # One short write per line, so lines of concurrent launches never mix.
  printf '%s\n' "$address" >>"$log"
  if [ "$mode" = fetch ]; then
    mkdir -p "$log.d"
    n=$(date +%s%N)-$$
    status=$(curl --silent --max-time 30 --output "$log.d/$n.body" \
      --dump-header "$log.d/$n.headers" --write-out '%{http_code}' -- "$address")
    printf '%s %s %s\n' "$n" "${status:-000}" "$address" >>"$log.fetched"
  fi
done
