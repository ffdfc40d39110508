#!/usr/bin/env bash
# Installs the Debian 12 packages Tarvex needs to build, run, test and benchmark.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
    exec sudo "$0" "$@"
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
    g++ clang clang-tidy libclang-rt-14-dev cmake make pkg-config ca-certificates \
    qt6-base-dev qt6-svg-dev libgl-dev libxcb1-dev \
    libmpv-dev libavformat-dev libavcodec-dev libswresample-dev libavutil-dev \
    libgtest-dev ffmpeg locales \
    xvfb xauth xdotool openbox imagemagick python3-xlib \
    dbus-bin dbus-daemon at-spi2-core python3-pyatspi \
    fonts-dejavu-core fonts-noto-cjk \
    desktop-file-utils appstream qt6-translations-l10n \
    help2man man-db bash-completion debootstrap lintian \
    hyperfine time mkvtoolnix \
    sox python3-soundfile
