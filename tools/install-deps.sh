#!/usr/bin/env bash
# Installs the Debian packages that build, test and run Zelqo.
set -euo pipefail
packages=(
    build-essential cmake ninja-build ccache pkg-config clang-format
    qt6-base-dev qt6-multimedia-dev qt6-pdf-dev qt6-webengine-dev qt6-svg-dev qt6-positioning-dev
    qcoro-qt6-dev libsqlite3-dev libqrencode-dev libzxing-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
    gstreamer1.0-nice libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
    janus janus-tools qt6-websockets-dev libssl-dev libjansson-dev
    fonts-inter fonts-noto-color-emoji
    libgtest-dev libgmock-dev libbenchmark-dev
    libpam0g-dev
    xvfb xauth xdotool dbus-daemon faketime
    libgdcm-dev libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui bubblewrap
    clang libclang-rt-14-dev llvm lld
)
sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${packages[@]}"
