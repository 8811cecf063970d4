#!/bin/sh
# Installs what is missing, builds the client (and nothing else) and starts
# it from the root of the data tree. Arguments go to the client.
set -eu
cd "$(dirname "$0")/.."
. ./scripts/common.sh
installdeps "$@"
dir="${BUILD_DIR:-build}"
BUILD_DIR="$dir" BUILD_TARGET=client ./scripts/build.sh
case "$dir" in
    /*) exec "$dir/client" "$@" ;;
    *) exec "./$dir/client" "$@" ;;
esac
