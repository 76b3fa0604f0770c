#!/usr/bin/env bash
# Builds the test programs that start threads (the list VORLATH_THREADED_TESTS in
# tests/CMakeLists.txt) with ThreadSanitizer and runs them; any report fails the run.
# Usage: bash tools/tsan.sh [--build-only]
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${VORLATH_TSAN_BUILD_DIR:-build-tsan}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLATH_TSAN=ON \
  -DVORLATH_BENCH=OFF -DVORLATH_EXAMPLES=OFF >/dev/null
cmake --build "$build_dir" --target threaded_tests -j"$(nproc)"
[[ ${1:-} == --build-only ]] && exit 0

# Address-space randomisation off: ThreadSanitizer's fixed memory layout clashes with
# the wide randomisation of newer kernels.
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  setarch "$(uname -m)" -R \
  ctest --test-dir "$build_dir" -L threads --output-on-failure -j"$(nproc)"
