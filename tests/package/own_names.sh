# A game with names of its own that the engine uses too: it defines vector_length,
# string_equal, mem_alloc and Point itself, and its own include folder holds headers named
# as the engine's (engine/core/engine.h, engine/base/colour.h, ...) that must never be
# taken for them. Built against the installed engine with pkg-config and with CMake, it
# links, and runs with its own functions and the engine's each doing their own work.
source "$(dirname "$0")/lib.sh"

game="$work/own names"
mkdir -p "$game"
# Every header the engine installs, shadowed by one of the game's own that stops the build.
while IFS= read -r header; do
  mkdir -p "$game/$(dirname "$header")"
  printf '#error "the game'"'"'s own %s was taken for the engine'"'"'s"\n' "$header" >"$game/$header"
done < <(cd "$VORLATH_PREFIX/include/vorlath" && find . -name '*.h' ! -name vorlath.h | sed 's|^\./||')
[ -e "$game/engine/base/colour.h" ] || fail "no engine header was found to shadow"

cat >"$game/mygame.cpp" <<'END'
#include <vorlath/vorlath.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The game's own names, spelt as the engine's helpers are, with other meanings.
struct Point {
  int x, y;
};
double vector_length(double x, double y) { return std::fabs(x) + std::fabs(y); }  // taxicab
bool string_equal(const char*, const char*) { return false; }
void* mem_alloc(uint32_t size) { return calloc(1, size + 16); }

int main() {
  engine_init("Own names");
  // The engine still finds a binding by its name (its own string_equal)...
  Binding* jump = binding_register("Jump", ' ', 0, 0);
  if (binding_register("Jump", 'j', 0, 0) != jump) return 10;
  // ...and its ray query finds the wall's near edge 5 units away (25, squared).
  Body* wall = body_create(nullptr);
  wall->x = 5.5;
  wall->w = wall->h = 1;
  wall->collision_mask = 1;
  PtrList hits = ray_cast(0, 0, 1, 0, 10, 1);
  if (hits.count != 2 || std::fabs(ptrlist_at<RayHit>(hits, 0)->distance_sq - 25) > 1e-9) return 11;
  ray_hits_free(hits);
  // Its corners are the engine's points; the game's are its own.
  const Quad corners = body_corners(wall);
  const Point mine{3, -4};
  if (corners.c0.x != 5 || vector_length(mine.x, mine.y) != 7) return 12;
  if (string_equal("a", "a")) return 13;
  void* block = mem_alloc(8);
  free(block);
  engine_frame();
  std::puts("own names: fine");
  engine_shutdown();
}
END

# pkg-config: the game's folder first on the include path, as a project's own would be.
# Neither build names the language standard: pkg-config's flags and the CMake target carry
# C++20 themselves.
export PKG_CONFIG_PATH=$VORLATH_PREFIX/$VORLATH_LIBDIR/pkgconfig
cd "$game"
# shellcheck disable=SC2046 # the flags are meant to be split
g++ -I"$game" mygame.cpp -o mygame $(pkg-config --cflags --libs vorlath) \
  $(sanitizer_flags) || fail "the game with names of its own does not build with pkg-config"

# CMake: the game's folder on its target's include path, beside Vorlath::engine's.
cat >"$game/CMakeLists.txt" <<'END'
cmake_minimum_required(VERSION 3.25)
project(owngame CXX)
find_package(Vorlath REQUIRED)
add_executable(owngame mygame.cpp)
target_include_directories(owngame BEFORE PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(owngame PRIVATE Vorlath::engine)
END
cmake -S "$game" -B "$game/build" -DCMAKE_PREFIX_PATH="$VORLATH_PREFIX" \
  -DCMAKE_EXE_LINKER_FLAGS="$(sanitizer_flags)" >/dev/null
cmake --build "$game/build" >/dev/null || fail "the game with names of its own does not build with CMake"

for program in "$game/mygame" "$game/build/owngame"; do
  run=$(mktemp -d "$work/run.XXXX")
  ln -s "$VORLATH_PREFIX/share/games/vorlath/seguisym.ttf" "$run/"
  output=$(env -C "$run" "$program") || fail "$program ended with status $?: $output"
  [ "$output" = "own names: fine" ] || fail "$program said: $output"
done
