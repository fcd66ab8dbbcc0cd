#!/usr/bin/env bash
# Installs what is missing, builds the box's programs (no tests, no benchmarks: the
# "box" preset in build/box) and runs the box on loopback with the simulated board,
# its state kept in .box/ beside the sources. Ctrl-C stops it. scripts/test.sh builds
# and runs the tests.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
echo "run-box: building the box's programs only (no tests) in build/box"
cmake --preset box >/dev/null
cmake --build --preset box

box="$PWD/.box"
mkdir -p "$box/sys" "$box/board"
echo "run-box: starting the box; its state is in $box, Ctrl-C stops it"
echo "run-box: add a user with: build/box/bin/cryptuser -sysk.root $box/sys -user <name> -role <role>"
exec build/box/bin/scm -config "$PWD/peers/scm/box.conf" -sysk.root "$box/sys" -board.dir "$box/board"
