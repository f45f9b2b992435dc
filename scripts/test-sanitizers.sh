#!/usr/bin/env bash
# Builds Trovella with AddressSanitizer and UndefinedBehaviorSanitizer into ./build-asan
# (or $BUILD_DIR) and runs the whole test suite there. A sanitizer's report fails the test
# that made it; the settings and the leak suppressions come with the tests
# (tests/CMakeLists.txt, tests/support/lsan.supp). Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export BUILD_DIR=${BUILD_DIR:-build-asan}
scripts/build.sh -DTROVELLA_SANITIZE=ON -DTROVELLA_WERROR=ON -DTROVELLA_BENCH=OFF
scripts/start-printer.sh
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(nproc)" "$@"
