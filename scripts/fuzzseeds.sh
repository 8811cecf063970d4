#!/bin/sh
# Writes the seed corpus of every fuzz harness into fuzz/corpus/NAME: the
# harnesses built in the folder given (build-fuzz) write theirs with the
# program's own encoders and writers (NAME -write_seeds=DIR), and
# tools/makefuzzseeds.py the images and archives the project has no writer
# for. Seeds of the same name are replaced; the rest of a corpus stays.
set -eu
cd "$(dirname "$0")/.."
dir="${1:-build-fuzz}"
/usr/bin/python3 tools/makefuzzseeds.py
for harness in "$dir"/fuzz/*_fuzz; do
    [ -x "$harness" ] || continue
    "$harness" -write_seeds="fuzz/corpus/$(basename "$harness")"
done
