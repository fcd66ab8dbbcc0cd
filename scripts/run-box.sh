#!/usr/bin/env bash
# Installs what is missing, builds the box and runs it on loopback with the
# simulated board, its state kept in .box/ beside the sources.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev

box="$PWD/.box"
mkdir -p "$box"
if [ ! -x build/dev/bin/scm ]; then
    echo "The box's services are not built yet: only the libraries and their tests exist." >&2
    exit 1
fi
exec build/dev/bin/scm -config "$PWD/peers/scm/box.conf" -sysk.root "$box/sys" -board.dir "$box/board"
