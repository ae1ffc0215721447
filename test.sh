#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs every test; then builds the tests
# of threaded code under ThreadSanitizer and runs them again; last, builds the
# benchmark programs in the Release tree and runs each once, briefly. Each
# phase ends with its wall time and the processor time it took.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install-deps.sh

JOBS=$(nproc 2>/dev/null || echo 2)
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Every tree compiles through ccache (the top CMakeLists uses it when it is
# installed). Paths are hashed from the top of this tree, so that another
# clone or worktree of the same sources, wherever it is, reuses the objects.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}

TIMEFORMAT="%R s wall, %U s user, %S s sys"
phase() {
  echo "test.sh: $1" >&2
  time "${@:2}"
}

build_test_tree() {
  cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORV_SANITIZE=ON -DZORV_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" >/dev/null
  cmake --build build/test -j"$JOBS"
}
run_tests() { ctest --test-dir build/test --output-on-failure -j"$JOBS" --timeout 600 --no-tests=error; }
build_tsan_tree() {
  cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORV_TSAN=ON -DZORV_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" >/dev/null
  cmake --build build/tsan -j"$JOBS" --target tsan_tests
}
run_tsan_tests() { ctest --test-dir build/tsan --output-on-failure -j"$JOBS" --timeout 600 -L tsan --no-tests=ignore; }
# The Release tree of run.sh, with the benchmarks; run.sh leaves them out again.
run_benchmarks() {
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DZORV_TESTS=OFF -DZORV_BENCH=ON >/dev/null
  cmake --build build/release -j"$JOBS" --target run_benchmarks
}

phase "building the test tree" build_test_tree
phase "running the tests" run_tests
phase "building the ThreadSanitizer tests" build_tsan_tree
phase "running the ThreadSanitizer tests" run_tsan_tests
phase "building the benchmarks and running each once" run_benchmarks
