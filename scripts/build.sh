#!/bin/sh
# Configures and builds into build/ (or the folder given in BUILD_DIR), with
# any extra CMake options given as arguments.
set -eu
cd "$(dirname "$0")/.."
dir="${BUILD_DIR:-build}"
cmake -S . -B "$dir" "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
