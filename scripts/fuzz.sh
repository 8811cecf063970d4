#!/bin/sh
# Runs every fuzz harness built in the folder given (build-fuzz) for the
# seconds given (60), all at once, each from its corpus in fuzz/corpus/NAME.
# New inputs and crash reproducers go to a scratch folder, not the tree.
# Exits non-zero when any harness found a fault.
set -eu
cd "$(dirname "$0")/.."
dir="${1:-build-fuzz}"
seconds="${2:-60}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM

found=0
for harness in "$dir"/fuzz/*_fuzz; do
    [ -x "$harness" ] || continue
    found=1
    name=$(basename "$harness")
    mkdir -p "$scratch/$name/new" "fuzz/corpus/$name"
    (
        if "$harness" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$scratch/$name/" \
            "$scratch/$name/new" "fuzz/corpus/$name" >"$scratch/$name/log" 2>&1; then
            echo "fuzz $name: passed ($(grep -c . "$scratch/$name/log") log lines, $(grep -m1 'stat::number_of_executed_units' "$scratch/$name/log" | awk '{print $2}') runs)"
        else
            echo "fuzz $name: FAILED"
            tail -n 60 "$scratch/$name/log"
            touch "$scratch/failed"
        fi
    ) &
done
wait
[ "$found" = 1 ] || { echo "fuzz: no harness in $dir/fuzz" >&2; exit 1; }
[ ! -e "$scratch/failed" ]
