#!/usr/bin/env bash
# Installs what is missing, builds Trovella with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DTROVELLA_WERROR=ON
scripts/start-printer.sh
cd build
ctest --output-on-failure -j "$(nproc)" "$@"
