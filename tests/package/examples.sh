# Every example under examples/ is written as a game outside the tree would be: it
# includes <vorlath/vorlath.h> and nothing else of the engine's (no in-tree path, no tool
# of the build), and names no language standard. All of them are built against the
# installed engine with CMake, as one project that finds the package, and one runs.
source "$(dirname "$0")/lib.sh"

examples=$VORLATH_SOURCE_DIR/examples
game="$work/examples"
mkdir -p "$game"
count=0
for source in "$examples"/*.cpp; do
  name=$(basename "$source" .cpp)
  # The engine's header is the only one in quotes or under a folder of the tree.
  grep -qxF '#include <vorlath/vorlath.h>' "$source" || fail "$name.cpp does not include <vorlath/vorlath.h>"
  others=$(grep -E '^[[:space:]]*#[[:space:]]*include' "$source" |
    grep -vxF '#include <vorlath/vorlath.h>' | grep -vE '^#include <[A-Za-z_]+(\.h)?>$' || true)
  [ -z "$others" ] || fail "$name.cpp includes more than a game outside the tree can: $others"
  cp "$source" "$game/"
  count=$((count + 1))
done
[ "$count" -ge 10 ] || fail "only $count examples found in $examples"

cat >"$game/CMakeLists.txt" <<'END'
cmake_minimum_required(VERSION 3.25)
project(examples CXX)
find_package(Vorlath REQUIRED)
file(GLOB sources ${CMAKE_SOURCE_DIR}/*.cpp)
foreach(source ${sources})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE Vorlath::engine)
endforeach()
END
cmake -S "$game" -B "$game/build" -DCMAKE_PREFIX_PATH="$VORLATH_PREFIX" \
  -DCMAKE_EXE_LINKER_FLAGS="$(sanitizer_flags)" >/dev/null
output=$(cmake --build "$game/build" -j2 2>&1) || fail "the examples do not build against the installed engine:
$output"
for source in "$game"/*.cpp; do
  [ -x "$game/build/$(basename "$source" .cpp)" ] || fail "$(basename "$source") was not built"
done

# The smallest one runs from a folder holding only the font, and shuts down.
run=$(mktemp -d "$work/run.XXXX")
ln -s "$VORLATH_PREFIX/share/games/vorlath/seguisym.ttf" "$run/"
run_until_open "$run" "$game/build/hello_window"
[ -s "$run/settings.txt" ] || fail "hello_window did not shut down through engine_shutdown"
echo "examples: $count built against the installed engine"
