#!/usr/bin/env bash
# Installs everything the build, the stand-alone app, the tests and the benchmarks need.
# Non-interactive and idempotent; uses sudo only when not already root.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache git
  # JUCE from Debian, with the codec libraries its stripped copy needs
  juce-modules-source lv2-dev
  libflac-dev libvorbis-dev libogg-dev zlib1g-dev
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev libgl-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev
  libgtk-3-dev libcurl4-gnutls-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # test fixtures and a display for headless GUI tests
  lame sox xvfb xauth
  # embedded cover art
  libtag1-dev libpng-dev libturbojpeg0-dev libgif-dev
  # the WAV and AIFF families
  libsndfile1-dev
  # MP3 decoding
  libmpg123-dev libexpat1-dev libebur128-dev
  # the spectrum's FFT
  libfftw3-dev
  # independent hosts for the end-to-end tests: JACK + jalv + ecasound, Ardour's VST3 scanner
  jackd2 jalv ecasound ardour xdotool imagemagick python3
  # jalv.qt5 embeds an X11 plug-in window through the first; xwininfo reads window trees
  libqt5x11extras5 x11-utils
)

SUDO=()
if [ "$(id -u)" -ne 0 ]; then SUDO=(sudo -E); fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
