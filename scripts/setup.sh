#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the benchmarks
# need. Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
    googletest libbenchmark-dev nlohmann-json3-dev
    dpkg-dev python3-yaml
    zlib1g-dev libz-mingw-w64-dev libpng-dev
    qt6-base-dev libx11-dev libxext-dev libxcomposite-dev libxdamage-dev libxfixes-dev
    xvfb xauth x11-utils xdotool libgl1-mesa-dri
    wine wine32:i386 wine64
    dpf-plugins-vst zam-plugins
    chromium
)

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    # wine32:i386 is then missing too, so the package lists get updated below.
    $SUDO dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
