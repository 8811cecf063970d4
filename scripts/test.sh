#!/bin/sh
# Installs what is missing, builds, and runs the tests. Exits non-zero when
# anything fails.
#
#   test.sh             every test, built normally in build/
#   test.sh --sanitize  every test, built with AddressSanitizer and
#                       UndefinedBehaviorSanitizer in build-sanitize/
#   test.sh --fuzz      the fuzz harnesses for FUZZ_SECONDS (180) in all,
#                       each its share (fuzz/shares.txt) from its corpus in
#                       fuzz/corpus/, built with clang in build-fuzz/
#   test.sh --bench     builds the benchmarks (in build/)
#   test.sh --ci        all four, in that order
set -eu
cd "$(dirname "$0")/.."

usage() {
    echo "usage: $0 [--sanitize | --fuzz | --bench | --ci]" >&2
    exit 2
}

mode=tests
case $# in
    0) ;;
    1) case "$1" in
           --sanitize) mode=sanitize ;;
           --fuzz) mode=fuzz ;;
           --bench) mode=bench ;;
           --ci) mode=ci ;;
           *) usage ;;
       esac ;;
    *) usage ;;
esac

. ./scripts/common.sh
installdeps "$@"

jobs=$(nproc)

# Builds into the folder and runs its tests. Programs the tests start under
# the sanitizers check for leaks as well (tests/support/lsan.supp).
buildandtest() {
    dir=$1
    shift
    BUILD_DIR="$dir" ./scripts/build.sh -DKORVEX_TESTS=ON "$@"
    (cd "$dir" && SDL_AUDIODRIVER=dummy ctest --output-on-failure -j "$jobs" --timeout 600)
}

fuzz() {
    CC=clang CXX=clang++ BUILD_DIR=build-fuzz ./scripts/build.sh -DKORVEX_FUZZ=ON -DKORVEX_TESTS=OFF
    ./scripts/fuzz.sh build-fuzz "${FUZZ_SECONDS:-180}"
}

step() {
    echo "=== $1"
}

case $mode in
    tests) buildandtest build -DKORVEX_SANITIZE=OFF ;;
    sanitize) buildandtest build-sanitize -DKORVEX_SANITIZE=ON ;;
    fuzz) fuzz ;;
    bench) BUILD_DIR=build ./scripts/build.sh -DKORVEX_BENCH=ON ;;
    ci)
        step "tests"
        buildandtest build -DKORVEX_SANITIZE=OFF -DKORVEX_BENCH=ON
        step "tests under the sanitizers"
        buildandtest build-sanitize -DKORVEX_SANITIZE=ON
        step "fuzz harnesses"
        fuzz
        step "benchmarks built" ;;
esac
