#!/usr/bin/env bash
# Makes seed corpora for the fuzz targets from a build: the sample data
# set's lumps by kind (zorv_fuzz_corpus), the sample's FLC and ANM files,
# and a demo and a saved game that the program writes in a short run on the
# sample. The folder holds one subfolder per target; zorv_fuzz --corpus
# takes it.
#
#   tests/fuzz/make-corpus.sh BUILD_DIR OUT_DIR [MOST_PER_TARGET]
#
# MOST_PER_TARGET (default 16) caps the files a target gets from the WAD.
# A part whose input is missing from the build is left out with a note.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR OUT_DIR [MOST_PER_TARGET]" >&2
  exit 2
fi
bin=$1/bin
out=$2
most=${3:-16}

rm -rf "$out"
mkdir -p "$out"

if [ -f "$bin/zorvsample.wad" ]; then
  "$bin/zorv_fuzz_corpus" "$bin/zorvsample.wad" "$out" "$most"
else
  echo "make-corpus: $bin/zorvsample.wad is missing; no lumps" >&2
fi

shopt -s nullglob
for f in "$bin"/*.FLC "$bin"/*.flc; do mkdir -p "$out/flic" && cp "$f" "$out/flic/"; done
for f in "$bin"/*.ANM "$bin"/*.anm; do mkdir -p "$out/anm" && cp "$f" "$out/anm/"; done

if [ ! -x "$bin/Zorv3D" ] || [ ! -f "$bin/zorvsample.wad" ]; then
  echo "make-corpus: Zorv3D or the sample is missing; no demo and saved game" >&2
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$bin/zorvsample.wad" "$bin/Zorv3D" "$work/"
printf 'save 3 Corpus\r\n' >"$work/save.con"
# A recorded walk with some turning and firing, then a game saved on the
# way of another walk (the test seams of the program tests script the input
# and the end; the save request travels in a tic command).
run() {
  (cd "$work" && env HOME="$work" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 \
    ZORV_TEST_NOINTERPOLATION=1 ZORV_TEST_INPUT_EVENT=1 "$@" </dev/null >>run.out 2>&1) || {
    echo "make-corpus: the program run failed; its output:" >&2
    cat "$work/run.out" >&2
    exit 1
  }
}
args="-warp 1 1 -singletics -nodraw -nosound -nomusic"
run ZORV_TEST_EXIT_TIC=70 ZORV_TEST_TICINPUT='20:25,0,0,0;20:0,10,400,1;30:20,-10,-300,2' \
  timeout -s KILL 300 ./Zorv3D -record corpus -maxdemo 1 $args
run ZORV_TEST_EXIT_TIC=20 ZORV_TEST_TICINPUT='10:25,0,300,1;10:-10,20,-200,0' \
  timeout -s KILL 300 ./Zorv3D -con save.con $args
found=0
while IFS= read -r -d '' f; do
  mkdir -p "$out/demos" && cp "$f" "$out/demos/" && found=$((found + 1))
done < <(find "$work" -name '*.lmp' -print0)
while IFS= read -r -d '' f; do
  for t in saved_games saveslots; do mkdir -p "$out/$t" && cp "$f" "$out/$t/"; done
  found=$((found + 1))
done < <(find "$work" -name 'gamesav*.sav' -print0)
if [ "$found" -lt 2 ]; then
  echo "make-corpus: the program run wrote no demo or no saved game; its output:" >&2
  cat "$work/run.out" >&2
  exit 1
fi
echo "make-corpus: seeds for $(ls "$out" | wc -l) targets in $out"
