#!/usr/bin/env bash
# Installs the Debian packages that build, test and run Zelqo.
set -euo pipefail
packages=(
    build-essential cmake ninja-build ccache pkg-config clang-format
    qt6-base-dev qt6-multimedia-dev qt6-pdf-dev qt6-webengine-dev qt6-svg-dev qt6-positioning-dev
    qcoro-qt6-dev libsqlite3-dev libqrencode-dev libzxing-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
    fonts-inter fonts-noto-color-emoji
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth dbus-daemon
)
sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${packages[@]}"
