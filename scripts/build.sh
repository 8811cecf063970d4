#!/bin/sh
# Configures and builds into build/ (or the folder given in BUILD_DIR), with
# any extra CMake options given as arguments. BUILD_TARGET builds only those
# targets, separated by spaces (and what they need).
set -eu
cd "$(dirname "$0")/.."
dir="${BUILD_DIR:-build}"
cmake -S . -B "$dir" "$@" >/dev/null
if [ -n "${BUILD_TARGET:-}" ]; then
    # shellcheck disable=SC2086 # one word per target
    cmake --build "$dir" -j "$(nproc)" --target $BUILD_TARGET
else
    cmake --build "$dir" -j "$(nproc)"
fi
