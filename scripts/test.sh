#!/usr/bin/env bash
# Installs everything the tests need, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
npm ci --no-audit --no-fund --loglevel=error
scripts/build.sh
ctest --preset default "$@"
