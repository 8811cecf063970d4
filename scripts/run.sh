#!/bin/sh
# Installs what is missing, builds, and starts the client from the root of
# the data tree.
set -eu
cd "$(dirname "$0")/.."
./scripts/deps.sh
./scripts/build.sh
exec ./build/client "$@"
