#!/usr/bin/env bash
# Starts the cron daemon when none runs: the crontab rows of the box's switch tables
# need it. Says in one line what it found or did. Only root can start it.
set -euo pipefail

if pgrep -x cron >/dev/null; then
    echo "the cron daemon runs: it runs the switch tables' rows"
elif [ "$(id -u)" -ne 0 ]; then
    echo "no cron daemon runs, and only root can start one: switch tables will not switch"
elif /usr/sbin/cron; then
    echo "started the cron daemon (/usr/sbin/cron): it runs the switch tables' rows"
else
    echo "the cron daemon did not start: switch tables will not switch"
fi
