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
#   test.sh --tsan      the lighting runs on worker threads, built with
#                       ThreadSanitizer in build-tsan/
#   test.sh --bench     builds the benchmarks (in build/)
#   test.sh --ci        all five, in that order
set -eu
cd "$(dirname "$0")/.."

usage() {
    echo "usage: $0 [--sanitize | --tsan | --fuzz | --bench | --ci]" >&2
    exit 2
}

mode=tests
case $# in
    0) ;;
    1) case "$1" in
           --sanitize) mode=sanitize ;;
           --tsan) mode=tsan ;;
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

# The threaded lighting driver under ThreadSanitizer: only its tests, which
# light a small map on 1, 4 and 16 threads; any report fails them.
tsan() {
    BUILD_DIR=build-tsan BUILD_TARGET=test_lighting_server ./scripts/build.sh -DKORVEX_TESTS=ON -DKORVEX_TSAN=ON
    (cd build-tsan && TSAN_OPTIONS=halt_on_error=1 SDL_AUDIODRIVER=dummy ctest --output-on-failure -j "$jobs" --timeout 600 -R '^threads\.')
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
    tsan) tsan ;;
    fuzz) fuzz ;;
    bench) BUILD_DIR=build ./scripts/build.sh -DKORVEX_BENCH=ON ;;
    ci)
        step "tests"
        buildandtest build -DKORVEX_SANITIZE=OFF -DKORVEX_BENCH=ON
        step "tests under the sanitizers"
        buildandtest build-sanitize -DKORVEX_SANITIZE=ON
        step "the lighting threads under ThreadSanitizer"
        tsan
        step "fuzz harnesses"
        fuzz
        step "benchmarks built" ;;
esac
