# A build that finds none of the optional dependencies (Google Test, Google Benchmark,
# Box2D, Xlib, Doxygen, as on a machine with only the compiler, CMake and the SDL2 -dev
# packages): it configures, says in one line per part what it skipped, and builds the
# game and the physics benchmark, which then compares the broad phase with the all-pairs
# pass alone.
source "$(dirname "$0")/lib.sh"

build=$VORLATH_BUILD_DIR/tests/package/minimal
rm -rf "$build"
# Compiler cache hits across clones of the repository.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$VORLATH_SOURCE_DIR} CCACHE_NOHASHDIR=1
hidden=()
for package in GTest benchmark box2d X11 Doxygen; do
  hidden+=("-DCMAKE_DISABLE_FIND_PACKAGE_$package=ON")
done
cmake -S "$VORLATH_SOURCE_DIR" -B "$build" -DCMAKE_BUILD_TYPE="$VORLATH_BUILD_TYPE" \
  "${hidden[@]}" >"$work/configure.log" 2>&1 ||
  fail "configure failed: $(cat "$work/configure.log")"
grep '^-- Vorlath: ' "$work/configure.log"
for skipped in "tests skipped: Google Test .* and Xlib .* not found" \
  "benchmarks .* skipped: Google Benchmark not found" \
  "physics_bench without its Box2D comparison: Box2D not found" \
  "manual \(target docs\) skipped: Doxygen not found"; do
  grep -qE "^-- Vorlath: $skipped" "$work/configure.log" || fail "configure did not say: $skipped"
done

cmake --build "$build" -j2 --target vorlath physics_bench >"$work/build.log" 2>&1 ||
  fail "the build failed: $(tail -n 40 "$work/build.log")"
[ -x "$build/run/vorlath" ] || fail "the game was not built"
# A short run: a small scene that lands and piles up; both passes must agree.
output=$(SDL_VIDEODRIVER=dummy "$build/bench/physics_bench" 240 300) ||
  fail "physics_bench failed: $output"
echo "$output"
grep -qE '^ +300 +[1-9][0-9]* .* yes$' <<<"$output" ||
  fail "physics_bench did not compare the passes on a scene with contacts"
