#!/usr/bin/env bash
# Installs the Debian packages Zorv3D needs to build, run and test.
# Does nothing when every package is already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ccache lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev zlib1g-dev libpng-dev libjpeg-dev
  libsndfile1-dev libmikmod-dev libmpg123-dev
  libfluidsynth-dev fluid-soundfont-gm libasound2-dev
  libpolyclipping-dev libffi-dev
  libgl-dev libglu1-mesa-dev libegl-dev libgl1-mesa-dri
  glbsp
  libvorbis-dev libogg-dev
  libegl1 libegl-mesa0 xvfb xauth libx11-dev
  xfonts-base
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  SUDO=""
  if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    SUDO="sudo -n"
  else
    echo "install-deps: these Debian packages are missing:" >&2
    echo "  ${missing[*]}" >&2
    echo "install them as root with:" >&2
    echo "  apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
else
  SUDO=""
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
