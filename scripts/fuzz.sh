#!/bin/sh
# Runs the fuzz harnesses built in the folder given (build-fuzz) for the
# seconds given (180) in all: each gets its share of them (fuzz/shares.txt)
# and starts from its corpus in fuzz/corpus/NAME, at most FUZZ_JOBS (4) at
# once. New inputs go to a scratch folder, not the tree; what a harness
# finds is kept in DIR/fuzz-findings/NAME/, with the command that replays
# it. Exits non-zero when any harness found a fault.
#
#   fuzz.sh [DIR [SECONDS]]
set -eu
cd "$(dirname "$0")/.."

# One harness for its seconds (run by the script itself, FUZZ_JOBS at a time).
if [ "${1:-}" = --one ]; then
    harness=$2 seconds=$3 scratch=$4 findings=$5
    name=$(basename "$harness")
    mkdir -p "$scratch/$name" "fuzz/corpus/$name" "$findings/$name"
    log="$scratch/$name.log"
    if "$harness" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$findings/$name/" "$scratch/$name" "fuzz/corpus/$name" >"$log" 2>&1; then
        runs=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')
        echo "fuzz $name: passed ($runs inputs in ${seconds} s)"
    else
        echo "fuzz $name: FAILED"
        tail -n 60 "$log"
        for found in "$findings/$name"/*; do
            [ -e "$found" ] && echo "fuzz $name: replay with $harness $found"
        done
        touch "$scratch/failed"
    fi
    exit 0
fi

dir="${1:-build-fuzz}"
total="${2:-180}"
jobs="${FUZZ_JOBS:-4}"
findings="$dir/fuzz-findings"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM

share() {
    awk -v name="$1" '$1 == name { print $2; found = 1 } END { if(!found) print 1 }' fuzz/shares.txt
}

harnesses=""
shares=0
for harness in "$dir"/fuzz/*_fuzz; do
    [ -x "$harness" ] || continue
    harnesses="$harnesses $harness"
    shares=$((shares + $(share "$(basename "$harness")")))
done
[ -n "$harnesses" ] || { echo "fuzz: no harness in $dir/fuzz" >&2; exit 1; }

# Each harness's seconds, at least 5; the longest start first.
for harness in $harnesses; do
    seconds=$((total * $(share "$(basename "$harness")") / shares))
    [ "$seconds" -ge 5 ] || seconds=5
    echo "$seconds $harness"
done | sort -rn | while read -r seconds harness; do
    echo "--one $harness $seconds $scratch $findings"
done | xargs -P "$jobs" -L 1 sh scripts/fuzz.sh
[ ! -e "$scratch/failed" ]
