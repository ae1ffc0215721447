#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (AddressSanitizer
# and UndefinedBehaviorSanitizer), runs every test, then each unit-test
# program whole with its cases shuffled, then every benchmark program once;
# then builds the tests of threaded code under ThreadSanitizer and runs them
# again. Each phase ends with its wall time and the processor
# time it took. The benchmarks run in the test tree only to show that each
# still builds and runs (a fixed iteration count runs once there): their
# figures are not measurements. Measure in an optimised tree, as the README's
# developer section says.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install-deps.sh

JOBS=${ZORV_JOBS:-$(nproc 2>/dev/null || echo 2)}
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Every tree compiles through ccache (the top CMakeLists uses it when it is
# installed). Paths are hashed from the top of this tree, so that another
# clone or worktree of the same sources, wherever it is, reuses the objects.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}

# The sanitizer trees keep line tables only (-g1) and link with compressed
# debug sections: a report still names file and line, and the trees take a
# fraction of the disk. On a small disk (under ZORV_LOW_DISK_GB free, 12 by
# default) ccache is left out, so that no second copy of the objects is
# written, and each tree is removed once its phase is over.
DEBUG_FLAGS="-O1 -g1"
LINK_FLAGS="-Wl,--compress-debug-sections=zlib"
free_gb() { df -Pk . | awk 'NR==2 { print int($4 / 1048576) }'; }
LOW_DISK=0
if [ "$(free_gb)" -lt "${ZORV_LOW_DISK_GB:-12}" ]; then
  LOW_DISK=1
  export CCACHE_DISABLE=1
  echo "test.sh: $(free_gb) GB free: no ccache, and each tree is removed after its phase" >&2
fi
done_with() { if [ "$LOW_DISK" = 1 ]; then rm -rf "$1"; fi; }

TIMEFORMAT="%R s wall, %U s user, %S s sys"
phase() {
  echo "test.sh: $1" >&2
  time "${@:2}"
}

build_test_tree() {
  cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORV_SANITIZE=ON -DZORV_BENCH=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$DEBUG_FLAGS" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$DEBUG_FLAGS" \
    -DCMAKE_EXE_LINKER_FLAGS="$LINK_FLAGS" >/dev/null
  cmake --build build/test -j"$JOBS"
}
run_tests() { ctest --test-dir build/test --output-on-failure -j"$JOBS" --timeout 600 --no-tests=error -LE whole; }
# Each unit-test program once more, whole in one process and its cases
# shuffled (label "whole"): a case that depends on the others' order or on
# what they leave behind fails here. The order is the same on every run, so
# that a result can be repeated; ZORV_SHUFFLE_SEED=<n> gives another.
run_whole_tests() {
  local seed=${ZORV_SHUFFLE_SEED:-1}
  echo "test.sh: the unit-test programs shuffled with seed $seed" >&2
  GTEST_RANDOM_SEED=$seed ctest --test-dir build/test --output-on-failure -j"$JOBS" --timeout 1800 --no-tests=error -L whole
}
build_tsan_tree() {
  cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORV_TSAN=ON -DZORV_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$DEBUG_FLAGS" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$DEBUG_FLAGS" \
    -DCMAKE_EXE_LINKER_FLAGS="$LINK_FLAGS" >/dev/null
  cmake --build build/tsan -j"$JOBS" --target tsan_tests
}
run_tsan_tests() { ctest --test-dir build/tsan --output-on-failure -j"$JOBS" --timeout 600 -L tsan --no-tests=ignore; }
# The benchmark programs keep their fixtures to the end of the process, so
# they run without the leak check (the other checks stay on); they run side
# by side, each in a folder of its own.
run_benchmarks() {
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 cmake --build build/test -j"$JOBS" --target run_benchmarks
}

phase "building the test tree" build_test_tree
phase "running the tests" run_tests
phase "running each unit-test program whole and shuffled" run_whole_tests
# On a small disk the test programs make room for the benchmark programs.
if [ "$LOW_DISK" = 1 ]; then find build/test/tests -maxdepth 1 -type f -executable -name 'test_*' -delete; fi
phase "running each benchmark program once" run_benchmarks
done_with build/test
phase "building the ThreadSanitizer tests" build_tsan_tree
phase "running the ThreadSanitizer tests" run_tsan_tests
done_with build/tsan
