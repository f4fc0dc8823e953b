#!/usr/bin/env bash
# Builds the URL fuzzer with the `fuzz` preset (clang-19, libFuzzer, ASan,
# UBSan) and runs it for N seconds (default 60), seeded from the conformance
# corpus. Findings land in build-fuzz/fuzz-url-findings/.
#
#   scripts/fuzz-url.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_url

seeds=build-fuzz/fuzz-url-seeds
corpus=build-fuzz/fuzz-url-corpus
findings=build-fuzz/fuzz-url-findings
mkdir -p "$corpus" "$findings"
if [[ ! -d "$seeds" ]]; then
  node tests/url/compare.mjs --count 3000 --write-seeds "$seeds" >/dev/null
fi

# New inputs go to $corpus; the seeds are read only.
build-fuzz/fuzz/fuzz_url "$corpus" "$seeds" \
  -max_len=512 -timeout=10 -rss_limit_mb=2048 -max_total_time="$seconds" \
  -print_final_stats=1 -artifact_prefix="$findings/"
