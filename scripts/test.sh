#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer with
# warnings as errors, starts the cron daemon when none runs, then runs every test;
# builds the release build users run and runs its process tests, where timing and
# memory behave as on the box; then fuzzes every reader for a short while
# (fuzz/run.sh). Usage: scripts/test.sh [ctest args...]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
# The build without tests must still configure (no test file may name a target
# that only exists with the tests).
cmake -S . -B build/no-tests -G Ninja -DBOX_TESTS=OFF >/dev/null
cmake --preset ci
cmake --build --preset ci
# The tests labelled "cron" change this user's crontab (and put it back) and need the
# cron daemon to run it.
echo "test: $(scripts/start-cron.sh)"
ctest --preset ci -j"$(nproc)" "$@"
cmake --preset dev
cmake --build --preset dev
ctest --preset dev -j"$(nproc)" -L process "$@"
# The targets run side by side, 30 s each.
fuzz/run.sh 30
