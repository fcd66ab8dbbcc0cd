#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer with
# warnings as errors, then runs every test, then fuzzes every reader for a short
# while (fuzz/run.sh). Usage: scripts/test.sh [ctest args...]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset ci
cmake --build --preset ci
ctest --preset ci -j"$(nproc)" "$@"
# The targets run side by side, 30 s each.
fuzz/run.sh 30
