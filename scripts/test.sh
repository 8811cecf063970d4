#!/bin/sh
# Installs what is missing, builds, and runs every test. Exits non-zero when
# any test fails. With --sanitize everything is built with AddressSanitizer
# and UndefinedBehaviorSanitizer in build-sanitize/.
set -eu
cd "$(dirname "$0")/.."
./scripts/deps.sh
if [ "${1:-}" = "--sanitize" ]; then
    export BUILD_DIR=build-sanitize
    ./scripts/build.sh -DKORVEX_SANITIZE=ON
else
    export BUILD_DIR=build
    ./scripts/build.sh
fi
export SDL_AUDIODRIVER=dummy
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(nproc)" --timeout 600
