#!/usr/bin/env bash
# Builds the fuzzers of the program's own file readers (the permissions,
# zoom, settings and trusted certificates' files) with the `fuzz` preset
# (clang-19, libFuzzer, ASan, UBSan) and runs each for N seconds (default
# 60), seeded from fuzz/files/seeds. Findings land in
# build-fuzz/fuzz-<reader>-findings/.
#
#   scripts/fuzz-files.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_permissions fuzz_zoom fuzz_settings fuzz_certificates

for reader in permissions zoom settings certificates; do
  corpus="build-fuzz/fuzz-$reader-corpus"
  findings="build-fuzz/fuzz-$reader-findings"
  mkdir -p "$corpus" "$findings"
  echo "fuzzing the $reader file reader for $seconds s"
  # New inputs go to $corpus; the seeds are read only.
  "build-fuzz/fuzz/fuzz_$reader" "$corpus" "fuzz/files/seeds/$reader" \
    -dict=fuzz/files/json.dict -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/"
done
