# Shared steps of the packaging tests. The test environment (CMakeLists.txt) gives
# VORLATH_SOURCE_DIR, VORLATH_BUILD_DIR, VORLATH_PREFIX, VORLATH_SANITIZE and the
# headless SDL drivers.
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Every test works in a temporary folder of its own, removed when it ends. A name
# with a space and a non-ASCII letter shows that no path is split or mangled.
temp_root=$(mktemp -d)
trap 'rm -rf "$temp_root"' EXIT
mkdir "$temp_root/wörk space"
work=$temp_root/wörk\ space

# Starts a program in the background in folder $1 with the environment entries that
# follow "--" (NAME=value; "-u NAME" unsets); sets $pid.
start_in() {
  local dir=$1
  shift
  env -C "$dir" "$@" &
  pid=$!
}

# Waits until process $1 holds the game's font open: engine_init has then opened the
# window, the renderer and the font, and SDL turns SIGTERM into a quit request. An
# installed game opens the system's font through links, which /proc shows resolved.
wait_until_open() {
  local i fds
  for i in $(seq 300); do
    fds=$(ls -l "/proc/$1/fd" 2>/dev/null || true)
    if grep -qF -e seguisym.ttf -e "$VORLATH_FONT_SOURCE" <<<"$fds"; then return 0; fi
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Asks process $1 to quit as closing its window would, waits, and sets $status to its
# exit status.
stop_and_wait() {
  status=0
  kill -TERM "$1"
  wait "$1" || status=$?
}

# Runs program $2 in folder $1 (further arguments: its environment, as for env) until its
# window would open, then closes it; the run must end with status 0.
run_until_open() {
  local dir=$1 program=$2
  shift 2
  start_in "$dir" "$@" "$program"
  wait_until_open "$pid" || fail "$program did not get as far as opening its window"
  stop_and_wait "$pid"
  [ "$status" = 0 ] || fail "$program ended with status $status after SIGTERM"
}

# The game's three files, written at a normal exit, are in folder $1.
expect_player_files() {
  local name
  for name in settings.txt keybinds.txt topscore.txt; do
    [ -s "$1/$name" ] || fail "$name is missing in $1"
  done
  grep -qE '^[01] [0-9]+ [0-9]+ [01] [01] [0-9.]+$' "$1/settings.txt" ||
    fail "settings.txt in $1 is not whole: $(cat "$1/settings.txt")"
}

# Folder $1 holds nothing at all.
expect_empty() {
  [ -z "$(ls -A "$1")" ] || fail "files appeared in $1: $(ls -A "$1")"
}

# The only settings.txt under folder $1 is the one in folder $2.
expect_settings_only_in() {
  local found
  found=$(find "$1" -name settings.txt)
  [ "$found" = "$2/settings.txt" ] || fail "settings.txt found at: ${found:-nowhere}"
}

# Writes the fenced block of README.md whose first line is $1 into file $2: the README's
# programs are tested as written.
readme_block() {
  awk -v first="$1" '
    /^```/ { if (take) exit; inside = !inside; opening = inside; next }
    opening { opening = 0; if ($0 == first) take = 1 }
    take { print }' "$VORLATH_SOURCE_DIR/README.md" >"$2"
  [ -s "$2" ] || fail "README.md has no block starting with: $1"
}

# Linker flags a program built against the sanitizer build of the engine needs.
sanitizer_flags() {
  if [ "$VORLATH_SANITIZE" = 1 ]; then echo "-fsanitize=address,undefined"; fi
}

# Runs the README's program, built as $1, in a fresh folder with the font installed in
# folder $2 (by default the test prefix's), and the player's data folder inside it.
run_readme_program() {
  local run
  run=$(mktemp -d "$work/run.XXXX")
  ln -s "${2:-$VORLATH_PREFIX/share/games/vorlath}/seguisym.ttf" "$run/"
  run_until_open "$run" "$1" XDG_DATA_HOME="$run/data"
  # engine_shutdown ran: it writes the settings there.
  [ -s "$run/settings.txt" ] || fail "the program did not shut down through engine_shutdown"
  # The program saved its count of clicks in the player's own folder.
  [ "$(cat "$run/data/Me/My game/clicks.txt" 2>/dev/null)" = 0 ] ||
    fail "the program's clicks.txt is not in the player's folder"
}

# The installed engine (found as CMAKE_PREFIX_PATH and PKG_CONFIG_PATH say) reports the
# project's version everywhere: the CMake package (which takes no other version), the
# pkg-config file and engine_version() of a program built on it.
expect_installed_version() {
  local dir=$work/version
  mkdir -p "$dir"
  cat >"$dir/CMakeLists.txt" <<END
cmake_minimum_required(VERSION 3.25)
project(version CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(Vorlath $VORLATH_VERSION EXACT REQUIRED)
add_executable(version version.cpp)
target_link_libraries(version PRIVATE Vorlath::engine)
END
  cat >"$dir/version.cpp" <<'END'
#include <cstdio>
#include <vorlath/vorlath.h>
int main() { std::puts(engine_version()); }
END
  cmake -S "$dir" -B "$dir/build" -DCMAKE_EXE_LINKER_FLAGS="$(sanitizer_flags)" >/dev/null ||
    fail "find_package(Vorlath $VORLATH_VERSION EXACT) failed"
  cmake --build "$dir/build" >/dev/null
  local reported
  reported=$("$dir/build/version")
  [ "$reported" = "$VORLATH_VERSION" ] || fail "engine_version() says $reported"
  reported=$(pkg-config --modversion vorlath)
  [ "$reported" = "$VORLATH_VERSION" ] || fail "pkg-config says version $reported"
}
