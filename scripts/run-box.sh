#!/usr/bin/env bash
# Installs what is missing, builds the box and runs it on loopback with the
# simulated board, its state kept in .box/ beside the sources. Ctrl-C stops it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev

box="$PWD/.box"
mkdir -p "$box/sys" "$box/board"
exec build/dev/bin/scm -config "$PWD/peers/scm/box.conf" -sysk.root "$box/sys" -board.dir "$box/board"
