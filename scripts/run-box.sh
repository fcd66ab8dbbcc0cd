#!/usr/bin/env bash
# Installs what is missing, builds the box's programs (no tests, no benchmarks: the
# "box" preset in build/box) and runs the box with the simulated board, its state kept
# in .box/ beside the sources. Ctrl-C stops it. scripts/test.sh builds and runs the tests.
#
#   scripts/run-box.sh [--all-traces] [--bus-key-file <file>] [--no-build]
#
# The box's processes print their error traces; --all-traces prints every trace.
# --bus-key-file puts the box's bus key there instead of ~/.loadcontrol/bus.key (for a
# user without a writable home); the service control manager hands it to every process.
# --no-build installs and builds nothing: it runs the programs already in build/box/bin.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    echo "usage: scripts/run-box.sh [--all-traces] [--bus-key-file <file>] [--no-build]" >&2
    exit 2
}
trace_levels=1
key_file=()
build=yes
while [ $# -gt 0 ]; do
    case "$1" in
    --all-traces) trace_levels=0,1,2 ;;
    --no-build) build=no ;;
    --bus-key-file)
        if [ $# -lt 2 ] || [ -z "$2" ]; then
            usage
        fi
        # Absolute: the switch tables' crontab rows run in another folder.
        key_file=(-bus.key-file "$(realpath -m -- "$2")")
        shift
        ;;
    *) usage ;;
    esac
    shift
done

if [ "$build" = yes ]; then
    scripts/install-deps.sh
    echo "run-box: building the box's programs only (no tests) in build/box"
    cmake --preset box >/dev/null
    cmake --build --preset box
elif [ ! -x build/box/bin/scm ]; then
    echo "run-box: build/box/bin holds no programs yet: run scripts/run-box.sh without --no-build" >&2
    exit 1
fi

box="$PWD/.box"
mkdir -p "$box/sys" "$box/board"

# First start: the box's test CA (the crypto service then issues its own TLS
# certificate from it), a HAN client certificate for the user "han-admin" (role ADMIN,
# known to the crypto service by that certificate) and the processor host's rights
# file. Nothing here expires within ten years; existing files are never replaced.
keys="$box/sys/keys"
mkdir -p "$keys" "$box/sys/config" && chmod 700 "$keys"
if [ ! -e "$keys/crypt-ca.cert.pem" ] && [ ! -e "$keys/crypt-ca.key.pem" ]; then
    echo "run-box: making the box's test CA in $keys"
    (umask 077 && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
        -keyout "$keys/crypt-ca.key.pem" -out "$keys/crypt-ca.cert.pem" \
        -subj "/CN=load-control box test CA" -days 3650 2>/dev/null)
elif [ ! -e "$keys/crypt-ca.cert.pem" ] || [ ! -e "$keys/crypt-ca.key.pem" ]; then
    echo "run-box: $keys holds only one of crypt-ca.cert.pem and crypt-ca.key.pem;" \
        "put the other back, or delete .box for a fresh box" >&2
    exit 1
fi
client="$box/han-client"
if [ ! -e "$client.pem" ]; then
    # A key left by a first start that was stopped before its certificate is kept and
    # certified: it is the client's own, and no file is replaced.
    if [ -e "$client.key" ]; then
        echo "run-box: making the HAN test client certificate $client.pem for the user han-admin" \
            "from the existing key $client.key"
        request=(openssl req -new -key "$client.key" -subj "/CN=han-admin")
    else
        echo "run-box: making the HAN test client certificate $client.pem for the user han-admin"
        request=(openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes
            -keyout "$client.key" -subj "/CN=han-admin")
    fi
    if ! (umask 077 && "${request[@]}" 2>/dev/null |
        openssl x509 -req -CA "$keys/crypt-ca.cert.pem" -CAkey "$keys/crypt-ca.key.pem" \
            -CAcreateserial -CAserial "$box/han-client.srl" -days 3650 -out "$client.pem" 2>/dev/null); then
        echo "run-box: no certificate could be made for the key $client.key: delete it for a new one" >&2
        exit 1
    fi
    # The user signs in by the certificate; the password is random and thrown away.
    secret="$(openssl rand -hex 24)"
    printf '%s\n%s\n' "$secret" "$secret" |
        build/box/bin/cryptuser -sysk.root "$box/sys" -user han-admin -role ADMIN -cert "$client.pem"
fi
rights="$box/sys/config/flowhost-rights"
if [ ! -e "$rights" ]; then
    printf '# <ROLE> <VERB|*> <path>: what each role may do on the resources\nADMIN * /pux/kmb\n' >"$rights"
fi

# Switch tables become rows of this user's crontab, which the cron daemon runs.
echo "run-box: $(scripts/start-cron.sh)"
echo "run-box: starting the box; its state is in $box, Ctrl-C stops it"
if [ "$trace_levels" = 1 ]; then
    echo "run-box: the processes print their errors; --all-traces prints every trace"
fi
echo "run-box: HAN peers reach it over HTTPS on the port of its HAN profile \"service\" (5555 on a"
echo "run-box:   new box) with the client certificate $client.pem: README.md shows how"
echo "run-box: add a user with: build/box/bin/cryptuser -sysk.root $box/sys -user <name> -role <role>"
exec build/box/bin/scm -config "$PWD/peers/scm/box.conf" -sysk.root "$box/sys" -board.dir "$box/board" \
    -trace.levels "$trace_levels" "${key_file[@]}"
