#!/bin/sh
# Configures and builds into build/ (or the folder given in BUILD_DIR), with
# any extra CMake options given as arguments. BUILD_TARGET builds only that
# target (and what it needs).
set -eu
cd "$(dirname "$0")/.."
dir="${BUILD_DIR:-build}"
cmake -S . -B "$dir" "$@" >/dev/null
if [ -n "${BUILD_TARGET:-}" ]; then
    cmake --build "$dir" -j "$(nproc)" --target "$BUILD_TARGET"
else
    cmake --build "$dir" -j "$(nproc)"
fi
