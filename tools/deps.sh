#!/usr/bin/env bash
# Installs the Debian packages the game and its tests need, only those that are missing.
set -euo pipefail

packages=(
    build-essential cmake pkg-config clang clang-format libclang-rt-14-dev git
    libsdl2-dev libsdl2-ttf-dev libpng-dev zlib1g-dev
    libfluidsynth-dev timgm6mb-soundfont fonts-mplus fonts-dejavu-core
    libgtest-dev libgmock-dev libbenchmark-dev
    # The shared seas: the game speaks HTTP(S) to the harbour and reads its JSON answers, and the
    # tests run harbours of their own on loopback.
    libcurl4-openssl-dev libcpp-httplib-dev nlohmann-json3-dev
    xvfb xauth xdotool x11-utils openbox imagemagick desktop-file-utils appstream
    # A Wayland compositor of the tests' own (nested in Xvfb), for the game losing it.
    weston
    dpkg-dev lintian
    # A sound server of the tests' and the bench's own, to play the music through and record it.
    pulseaudio pulseaudio-utils
    # The harbour (the shared seas' server): its two stores, and a PostgreSQL server for its tests
    # and load bench (HTTP and JSON as above); its HTTP side is Boost.Beast over Asio, header-only.
    libsqlite3-dev libpq-dev postgresql libboost-dev
    # The page's tests drive a headless browser (tools/web installs the web build's own tools).
    chromium
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
"${as_root[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
