#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the box need,
# only those that are missing, so a second run costs nothing.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config ccache
    libxml2-dev libsqlite3-dev libssl-dev libgnutls28-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    curl openssl
    gnutls-bin nginx-light
    clang libclang-rt-dev
    cron procps
    # a process test runs the relay manager on a wall clock set back to 1970
    libfaketime
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
