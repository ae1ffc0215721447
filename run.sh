#!/usr/bin/env bash
# Installs what is missing, builds the Release configuration and starts
# Zorv3D with the arguments given; without arguments it plays the first map
# (E1M1) of the built sample data set, named as the game's data file.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install-deps.sh

JOBS=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DZORV_TESTS=OFF -DZORV_BENCH=OFF >/dev/null
cmake --build build/release -j"$JOBS"

if [ ! -x build/release/bin/Zorv3D ]; then
  echo "run.sh: the build has no Zorv3D program yet; nothing to start." >&2
  exit 0
fi
# Without arguments: the sample data set as the game's data file, in E1M1.
if [ $# -eq 0 ]; then
  if [ -f build/release/bin/zorvsample.wad ]; then
    set -- -izvd build/release/bin/zorvsample.wad -warp 1 1
  else
    set -- -warp 1 1
  fi
fi
exec build/release/bin/Zorv3D "$@"
