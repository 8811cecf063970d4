#!/bin/sh
# Installs whatever Debian packages the build, the programs and the tests need
# and are not yet on this machine. Works as root, or through sudo otherwise.
set -eu

PACKAGES="build-essential cmake pkg-config
libsdl1.2-dev libsdl-image1.2-dev libpng-dev libsdl-mixer1.2-dev libx11-dev
liblua5.1-0-dev libenet-dev zlib1g-dev libgl-dev libgl1-mesa-dri
xvfb xauth x11-utils xclip xdotool
libgtest-dev libbenchmark-dev
gzip zip unzip python3 pngcheck imagemagick assimp-utils
clang libclang-rt-14-dev
fonts-dejavu-core python3-pil ffmpeg
iproute2 nftables"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=""
elif command -v sudo >/dev/null 2>&1; then
    as_root="sudo"
else
    echo "These packages are missing and installing them needs root or sudo:$missing" >&2
    exit 1
fi

echo "Installing:$missing"
$as_root env DEBIAN_FRONTEND=noninteractive apt-get update
# shellcheck disable=SC2086
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
