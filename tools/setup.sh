#!/usr/bin/env bash
# Installs what building, playing and testing Vorlath need on Debian 12 (as root),
# then configures and builds into build/. Packages already present are not touched.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  g++ cmake make pkg-config git
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev fonts-dejavu-core libgif-dev
  libpugixml-dev nlohmann-json3-dev zlib1g-dev libzstd-dev
  libvorbis-dev libopusfile-dev libsdl2-mixer-dev libfribidi-dev libharfbuzz-dev libsfml-dev
  libgtest-dev libgmock-dev libbenchmark-dev libbox2d-dev
  xvfb xdotool x11-utils libx11-dev xauth evilwm libgl1-mesa-dri
  dpkg-dev file lintian appstream
  # Build-time only: xgettext extracts the texts, msgfmt makes the catalogues
  gettext
  clang libclang-rt-14-dev
  # Check-only: a Wayland compositor with a scalable output, for the scaled-desktop test
  weston
  # Check-only: LÖVE, the other side of the particle benchmark
  love
  # Optional: Doxygen writes the manual (target docs, package libvorlath-doc)
  doxygen
  # Check-only: the manual's pages opened in headless Chromium, its links followed (docs_site)
  chromium python3
  # Check-only: Tiled, which converts the test map into its other forms
  tiled
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

build_dir=${VORLATH_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${VORLATH_CMAKE_ARGS:-} >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
