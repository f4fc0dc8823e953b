#!/usr/bin/env bash
# Download hand-off throughput and memory, against nginx's sendfile.
#
#   tests/bench/handoff.sh [--runs N] [--size-mib M]
#
# Makes one file (1 GiB by default) in a temporary folder, warms the page
# cache with it, then alternates: curl fetches it from Debian's nginx
# (sendfile on, started here on a loopback port with a configuration in the
# temporary folder) and through Pelt's hand-off endpoint (the
# pelt_handoff_bench driver, built with the program). Prints each run and the
# medians: throughput in MiB/s, the ratio to nginx, and the driver's resident
# memory growth during the transfer. Needs nginx (apt-get install
# nginx-light) and curl.
set -euo pipefail
cd "$(dirname "$0")/../.."

runs=5
size_mib=1024
while [[ $# -gt 0 ]]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --size-mib) size_mib=$2; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--size-mib M]" >&2; exit 2 ;;
  esac
done

driver=${PELT_HANDOFF_BENCH:-build/tests/bench/pelt_handoff_bench}
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[[ -x $driver ]] || { echo "build first: $driver is missing" >&2; exit 1; }
[[ -x $nginx ]] || { echo "nginx is missing: apt-get install nginx-light" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/pelt-handoff-bench-XXXXXX")
nginx_pid=
cleanup() {
  [[ -n $nginx_pid ]] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/logs"
# nginx's workers drop to an unprivileged user when started as root.
chmod 755 "$work" "$work/www"
head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$work/www/file.bin"
chmod 644 "$work/www/file.bin"
cat "$work/www/file.bin" >/dev/null  # into the page cache, for both sides alike

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/logs/error.log;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  client_body_temp_path $work/logs/body;
  proxy_temp_path $work/logs/proxy;
  fastcgi_temp_path $work/logs/fastcgi;
  uwsgi_temp_path $work/logs/uwsgi;
  scgi_temp_path $work/logs/scgi;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
  }
}
CONF
"$nginx" -p "$work" -c "$work/nginx.conf" &
nginx_pid=$!
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$port/" && break
  sleep 0.05
done

mib_per_s() { python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]) / 1048576:.1f}')" "$@"; }

nginx_rates=()
pelt_rates=()
growths=()
for run in $(seq "$runs"); do
  read -r code bytes seconds < <(curl -s -o /dev/null -w '%{http_code} %{size_download} %{time_total}\n' \
    "http://127.0.0.1:$port/file.bin")
  [[ $code == 200 ]] || { echo "nginx answered $code" >&2; exit 1; }
  nginx_rate=$(mib_per_s "$bytes" "$seconds")

  line=$("$driver" "$work/www/file.bin")
  read -r pbytes pseconds before peak < <(python3 -c '
import json, sys
r = json.loads(sys.argv[1])
print(r["bytes"], r["seconds"], r["rss_before_kib"], r["rss_peak_kib"])' "$line")
  [[ $pbytes == "$bytes" ]] || { echo "the hand-off sent $pbytes of $bytes bytes" >&2; exit 1; }
  pelt_rate=$(mib_per_s "$pbytes" "$pseconds")
  growth=$((peak - before))

  printf 'run %d: nginx %8s MiB/s   hand-off %8s MiB/s   memory growth %6d KiB\n' \
    "$run" "$nginx_rate" "$pelt_rate" "$growth"
  nginx_rates+=("$nginx_rate")
  pelt_rates+=("$pelt_rate")
  growths+=("$growth")
done

python3 - "$size_mib" "${nginx_rates[*]}" "${pelt_rates[*]}" "${growths[*]}" <<'PY'
import statistics, sys
size, nginx, pelt, growth = sys.argv[1], *[list(map(float, a.split())) for a in sys.argv[2:]]
n, p = statistics.median(nginx), statistics.median(pelt)
print(f"file {size} MiB, {len(nginx)} runs (medians)")
print(f"nginx sendfile     {n:8.1f} MiB/s")
print(f"Pelt hand-off      {p:8.1f} MiB/s   {p / n:.2f}x nginx (target >= 0.80)")
print(f"memory growth      {statistics.median(growth) / 1024:8.2f} MiB median, "
      f"{max(growth) / 1024:.2f} MiB max (target < 8)")
PY
