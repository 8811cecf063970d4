#!/bin/sh
# Runs a command under an X server of its own. The server chooses a free
# display number itself (-displayfd), so runs from several build trees on one
# machine never race for the same number as xvfb-run's -a does.
set -u
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$dir/display" >"$dir/log" 2>&1 &
xpid=$!
# Alive and not yet a zombie waiting to be reaped.
running() { [ -r "/proc/$1/stat" ] && ! grep -q '^[0-9]* (.*) Z' "/proc/$1/stat"; }
# A terminate request that reaches the server while it is still setting
# itself up can be lost, so one that has not gone after a few seconds is
# killed outright.
cleanup()
{
    kill "$xpid" 2>/dev/null
    waited=0
    while running "$xpid" && [ "$waited" -lt 100 ]; do
        waited=$((waited + 1))
        sleep 0.05
    done
    kill -9 "$xpid" 2>/dev/null
    wait "$xpid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT INT TERM
tries=0
while [ ! -s "$dir/display" ]; do
    if ! kill -0 "$xpid" 2>/dev/null || [ "$tries" -ge 200 ]; then
        echo "xserver.sh: the X server did not start:" >&2
        cat "$dir/log" >&2
        exit 1
    fi
    tries=$((tries + 1))
    sleep 0.05
done
DISPLAY=":$(head -n 1 "$dir/display")"
export DISPLAY
"$@"
status=$?
exit "$status"
