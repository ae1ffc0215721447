#!/usr/bin/env bash
# Installs the Debian packages Zorv3D needs to build, run and test.
# Does nothing (and prints nothing) when every package is already present.
# Each step prints one line; the package manager's own output goes to a log
# file, which a failed step names and shows the end of.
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

# The log lies in the build folder of the tree (written by this user, also
# when the package manager runs through sudo), else in the temporary folder.
top="$(cd "$(dirname "$0")/.." && pwd)"
LOG="$top/build/install-deps.log"
if ! { mkdir -p "$top/build" && : >"$LOG"; } 2>/dev/null; then
  LOG="$(mktemp "${TMPDIR:-/tmp}/zorv3d-install-deps.XXXXXX.log")"
fi

# Runs one step with its output in the log: "<what> ... done", or on failure
# the exit code, the log's name and its last lines.
step() {
  local what="$1"
  shift
  printf 'install-deps: %s ...' "$what"
  echo "### $what: $*" >>"$LOG"
  local code=0
  "$@" >>"$LOG" 2>&1 </dev/null || code=$?
  if [ "$code" -ne 0 ]; then
    echo " failed (exit code $code)"
    echo "install-deps: the last lines of $LOG:" >&2
    tail -n 25 "$LOG" | sed 's/^/  /' >&2
    exit "$code"
  fi
  echo " done"
}

count="${#missing[@]} package$([ ${#missing[@]} -eq 1 ] || echo s)"
echo "install-deps: $count to install: ${missing[*]}"
echo "install-deps: the package manager writes to $LOG"
step "updating the package lists" $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update
step "installing $count" $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
