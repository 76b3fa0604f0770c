#!/usr/bin/env bash
# Builds every libFuzzer target of tests/fuzz with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a bounded time (seconds, default 30)
# from its seed corpus, as many at once as there are cores. Any crash, leak, timeout or
# memory-limit stop fails the run. Prints executions and coverage per target.
# Usage: bash tools/fuzz.sh [--build-only] [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

build_only=0
if [[ ${1:-} == --build-only ]]; then
  build_only=1
  shift
fi
seconds=${1:-30}
build_dir=$root/${VORLATH_FUZZ_BUILD_DIR:-build-fuzz}
# A header that promises gigabytes must not be taken at its word.
limits=(-rss_limit_mb=512 -malloc_limit_mb=128 -timeout=10)

CC=clang CXX=clang++ cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORLATH_FUZZ=ON -DBUILD_TESTING=OFF -DVORLATH_BENCH=OFF -DVORLATH_EXAMPLES=OFF >/dev/null
cmake --build "$build_dir" --target fuzz_targets -j"$(nproc)"
((build_only)) && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One target for the given time; its output and exit status go to the work folder.
fuzz_target() {
  local name=$1 status=0
  # Absolute paths: a target may change its working directory.
  local corpus=$root/tests/fuzz/corpus/${name%_fuzz}
  local seeds=()
  [[ -d $corpus ]] && seeds=("$corpus")
  mkdir -p "$work/$name"
  # New inputs go to the work folder; the seed corpus in the repository stays as it is.
  LSAN_OPTIONS=suppressions=$root/tests/fuzz/lsan.supp \
    "$build_dir/tests/fuzz/$name" -max_total_time="$seconds" "${limits[@]}" \
    -print_final_stats=1 -artifact_prefix="$work/$name-" "$work/$name" "${seeds[@]}" \
    >"$work/$name.log" 2>&1 || status=$?
  echo "$status" >"$work/$name.status"
}

# The targets run side by side, one per core (VORLATH_FUZZ_JOBS), each for the whole time.
jobs=${VORLATH_FUZZ_JOBS:-$(nproc)}
names=()
for source in tests/fuzz/*_fuzz.cpp; do
  name=$(basename "$source" .cpp)
  names+=("$name")
  while (($(jobs -pr | wc -l) >= jobs)); do wait -n || true; done
  echo "== $name: $seconds s =="
  fuzz_target "$name" &
done
wait

failed=0
summary=()
for name in "${names[@]}"; do
  status=$(cat "$work/$name.status" 2>/dev/null || echo '?')
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log" | tail -n1)
  cov=$(grep -o 'cov: [0-9]*' "$work/$name.log" | tail -n1 | cut -d' ' -f2)
  features=$(grep -o 'ft: [0-9]*' "$work/$name.log" | tail -n1 | cut -d' ' -f2)
  line=$(printf '%-20s %10s runs  %6s edges  %6s features' "$name" "${runs:-?}" "${cov:-?}" \
    "${features:-?}")
  if [[ $status != 0 ]]; then
    failed=1
    line+="  FAILED (exit $status)"
    echo "== $name: the last lines of its output =="
    tail -n 60 "$work/$name.log"
    for artifact in "$work/$name"-*; do
      [[ -e $artifact ]] && echo "input: $artifact: $(od -c "$artifact" | head -n 8)"
    done
  fi
  echo "$line"
  summary+=("$line")
done
echo "== fuzzing summary =="
printf '%s\n' "${summary[@]}"
exit "$failed"
