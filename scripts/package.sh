#!/usr/bin/env bash
# Builds Pelt and makes its Debian package, build/package/pelt_<version>_<arch>.deb.
# Install it on Debian 12 with `sudo apt install ./pelt_<version>_amd64.deb`
# (apt fetches what it depends on). Needs what scripts/install-deps.sh installs.
#
#   scripts/package.sh [output folder]
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-build/package}")"
scripts/build.sh
mkdir -p "$out"
cpack --config build/CPackConfig.cmake -B "$out" >/dev/null
# CPack leaves its staging tree beside the package.
rm -rf "$out/_CPack_Packages"
ls "$out"/pelt_*.deb
