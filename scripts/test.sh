#!/usr/bin/env bash
# Installs everything the tests need, builds, and runs every test: short
# fuzzing runs of the URL parser and of the file readers, the host logic's
# unit tests built with ThreadSanitizer, then the whole CTest suite (unit
# tests, the layer check, URL conformance, the shell page and site scripts
# in Chromium, and the real program end to end on a virtual desktop).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
npm ci --no-audit --no-fund --loglevel=error
scripts/build.sh
scripts/fuzz-url.sh "${PELT_FUZZ_SECONDS:-30}" 2>&1 | tail -n 3
scripts/fuzz-files.sh "${PELT_FUZZ_FILE_SECONDS:-5}" 2>&1 | grep -E "^fuzzing|stat::number_of_executed_units"
cmake --preset tsan >/dev/null
cmake --build --preset tsan
if ! ctest --preset tsan >build-tsan/ctest.log 2>&1; then
  cat build-tsan/ctest.log
  exit 1
fi
grep -E "tests passed|tests failed" build-tsan/ctest.log
ctest --preset default "$@"
