#!/bin/sh
# Installs what is missing, builds the client and the server program and
# starts the client from the root of the data tree on the demo map, which it
# plays on a server process of its own. Arguments go to the client.
set -eu
cd "$(dirname "$0")/.."
. ./scripts/common.sh
installdeps "$@"
dir="${BUILD_DIR:-build}"
BUILD_DIR="$dir" BUILD_TARGET="client server" ./scripts/build.sh
case "$dir" in
    /*) exec "$dir/client" -xdata/cfg/rundemo.lua "$@" ;;
    *) exec "./$dir/client" -xdata/cfg/rundemo.lua "$@" ;;
esac
