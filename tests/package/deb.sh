# The Debian packages, vorlath (the game) and libvorlath-dev (the engine), and with Doxygen
# libvorlath-doc (the manual, built before by the test docs_build), made by CPack from one
# build: lintian finds no error and no warning, appstreamcli accepts the
# metainfo, each file is in its package, binaries are stripped. Installed with apt-get:
# `vorlath` started from another folder keeps the player's files in the XDG folder, the
# README's program builds against the engine with find_package and with pkg-config.
# Removed again, nothing of either is left. Installing system packages needs root; the
# test is skipped (status 77) otherwise.
source "$(dirname "$0")/lib.sh"

if [ "$(id -u)" != 0 ]; then
  echo "skipped: installing a Debian package needs root"
  exit 77
fi
packages=(vorlath libvorlath-dev)
[ "${VORLATH_DOCS:-0}" = 1 ] && packages+=(libvorlath-doc)
for package in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
    echo "skipped: a $package package is installed already and would be replaced"
    exit 77
  fi
done
for tool in lintian appstreamcli; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/setup.sh installs it)"
done

apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -qq "$@" >/dev/null
}

cpack -G DEB --config "$VORLATH_BUILD_DIR/CPackConfig.cmake" -B "$work/deb" >/dev/null
arch=$(dpkg --print-architecture)
game=$work/deb/vorlath_${VORLATH_VERSION}_$arch.deb
dev=$work/deb/libvorlath-dev_${VORLATH_VERSION}_$arch.deb
[ -f "$game" ] && [ -f "$dev" ] || fail "CPack made: $(ls "$work/deb")"
debs=("$game" "$dev")
doc=
if [ "${VORLATH_DOCS:-0}" = 1 ]; then
  doc=$work/deb/libvorlath-doc_${VORLATH_VERSION}_all.deb
  [ -f "$doc" ] || fail "CPack made no manual package: $(ls "$work/deb")"
  debs+=("$doc")
fi

# ---- the control fields -------------------------------------------------------------
field() { dpkg-deb -f "$1" "$2"; }
expect_field() {
  local value
  value=$(field "$1" "$2")
  [ "$value" = "$3" ] || fail "${1##*/}: $2 is '$value', not '$3'"
}
for deb in "${debs[@]}"; do
  expect_field "$deb" Version "$VORLATH_VERSION"
  expect_field "$deb" Priority optional
  expect_field "$deb" Source vorlath
done
expect_field "$game" Package vorlath
expect_field "$game" Section games
expect_field "$dev" Package libvorlath-dev
expect_field "$dev" Section libdevel
if [ -n "$doc" ]; then
  expect_field "$doc" Package libvorlath-doc
  expect_field "$doc" Section doc
  expect_field "$doc" Architecture all
fi
depends=$(field "$game" Depends)
for needed in libsdl2-2.0-0 libsdl2-image-2.0-0 libsdl2-ttf-2.0-0 libc6 fonts-dejavu-core; do
  [[ $depends == *"$needed"* ]] || fail "vorlath does not depend on $needed: $depends"
done
depends=$(field "$dev" Depends)
for needed in libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev; do
  [[ $depends == *"$needed"* ]] || fail "libvorlath-dev does not depend on $needed: $depends"
done

# ---- what each package holds --------------------------------------------------------
# Paths listed by dpkg-deb, without the leading "." and the link targets.
contents() { dpkg-deb -c "$1" | awk '{ sub(/^\./, "", $6); print $6 }'; }
contents "$game" >"$work/game.list"
contents "$dev" >"$work/dev.list"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
expect_in() {
  local list=$1 path
  shift
  for path in "$@"; do
    grep -qxF "$path" "$work/$list.list" || fail "$list package lacks $path"
  done
}
expect_in game /usr/games/vorlath /usr/lib/games/vorlath/vorlath \
  /usr/share/games/vorlath/seguisym.ttf /usr/share/games/vorlath/Morvane.png \
  "/usr/share/applications/$VORLATH_APPSTREAM_ID.desktop" /usr/share/icons/hicolor/64x64/apps/vorlath.png \
  "/usr/share/metainfo/$VORLATH_APPSTREAM_ID.metainfo.xml" /usr/share/man/man6/vorlath.6.gz \
  /usr/share/doc/vorlath/copyright /usr/share/doc/vorlath/changelog.gz \
  /usr/share/locale/de/LC_MESSAGES/vorlath.mo /usr/share/locale/fr/LC_MESSAGES/vorlath.mo \
  /usr/share/locale/ru/LC_MESSAGES/vorlath-engine.mo /usr/share/locale/ar/LC_MESSAGES/vorlath-engine.mo
expect_in dev "/usr/lib/$multiarch/libvorlath_engine.a" /usr/include/vorlath/vorlath.h \
  "/usr/lib/$multiarch/cmake/Vorlath/VorlathConfig.cmake" \
  "/usr/lib/$multiarch/pkgconfig/vorlath.pc" /usr/bin/sound_convert \
  /usr/share/man/man1/sound_convert.1.gz \
  /usr/share/doc/libvorlath-dev/copyright /usr/share/doc/libvorlath-dev/changelog.gz
if [ -n "$doc" ]; then
  # The manual: the site with its search, a subsystem's page and an example's picture,
  # registered with doc-base, without Doxygen's own leftovers; nothing of it in the other
  # packages.
  contents "$doc" >"$work/doc.list"
  html=/usr/share/doc/libvorlath-doc/html
  expect_in doc $html/index.html $html/group__scene.html $html/getting_started.html \
    $html/search/search.js $html/example_particles.png \
    /usr/share/doc/libvorlath-doc/copyright /usr/share/doc/libvorlath-doc/changelog.gz \
    /usr/share/doc-base/libvorlath-doc
  ! grep -qE '\.(md5|map)$' "$work/doc.list" || fail "the manual package holds Doxygen's work files"
  own='^/usr/share/doc/libvorlath-doc(/|$)|^/usr/share/doc-base/(libvorlath-doc)?$'
  outside=$(grep -vE "$own|^(/usr(/share(/doc)?)?)?/?\$" "$work/doc.list" || true)
  [ -z "$outside" ] || fail "the manual package holds files outside its folder: $outside"
  ! grep -q '/libvorlath-doc/' "$work/game.list" "$work/dev.list" ||
    fail "the manual is in another package"
fi
! grep -qE '^/usr/(include|bin)/' "$work/game.list" || fail "the game package holds engine files"
! grep -qE '^/usr/(games|share/games)/' "$work/dev.list" || fail "the engine package holds game files"
# The font is the system's, linked relatively within /usr.
listing=$(dpkg-deb -c "$game")
grep -qF './usr/share/games/vorlath/seguisym.ttf -> ../../fonts/' <<<"$listing" ||
  fail "the font is not linked to the system's: $(grep seguisym <<<"$listing")"

# Binaries stripped: no symbols in the programs, no debug information in the library.
# (Output is kept in variables: a grep that stops early must not fail its pipe.)
dpkg-deb -x "$game" "$work/unpacked"
dpkg-deb -x "$dev" "$work/unpacked"
for program in usr/lib/games/vorlath/vorlath usr/bin/sound_convert; do
  [[ $(file "$work/unpacked/$program") == *", stripped"* ]] || fail "$program is not stripped"
done
library=$work/unpacked/usr/lib/$multiarch/libvorlath_engine.a
sections=$(objdump -h "$library")
! grep -qE '\.debug_|\.comment' <<<"$sections" || fail "the library keeps debug sections"
symbols=$(nm -C "$library")
grep -q ' T engine_init(' <<<"$symbols" || fail "the library lost its symbol table"

# ---- lintian and appstreamcli: nothing above an informational note --------------------
status=0
lintian --info --display-level '>=info' --fail-on error,warning "${debs[@]}" || status=$?
[ "$status" = 0 ] || fail "lintian found errors or warnings (status $status)"
echo "lintian: no error and no warning in ${debs[*]##*/}"
metainfo=$work/unpacked/usr/share/metainfo/$VORLATH_APPSTREAM_ID.metainfo.xml
status=0
output=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || status=$?
echo "$output"
[ "$status" = 0 ] && ! grep -qE '^[EW]:' <<<"$output" || fail "appstreamcli does not accept the metainfo"

# ---- installed ------------------------------------------------------------------------
trap 'apt_get remove "${packages[@]}" 2>/dev/null || true; rm -rf "$temp_root"' EXIT
apt_get install "${debs[@]}"
# A player's PATH has /usr/games; root's has not.
player_path=/usr/local/games:/usr/games:$PATH
[ "$(PATH=$player_path command -v vorlath)" = /usr/games/vorlath ] || fail "vorlath is not in /usr/games"

home="$work/player home"
elsewhere=$work/elsewhere
mkdir -p "$home" "$elsewhere"
run_until_open "$elsewhere" vorlath -u XDG_DATA_HOME HOME="$home" PATH="$player_path"
expect_player_files "$home/.local/share/vorlath"
expect_empty "$elsewhere"
expect_settings_only_in "$work" "$home/.local/share/vorlath"

# The README's program against the installed engine, as a user would build it.
mkdir -p "$work/cmake"
readme_block "// mygame.cpp" "$work/cmake/mygame.cpp"
readme_block "# CMakeLists.txt" "$work/cmake/CMakeLists.txt"
cmake -S "$work/cmake" -B "$work/cmake/build" >/dev/null
cmake --build "$work/cmake/build" >/dev/null
run_readme_program "$work/cmake/build/mygame" /usr/share/games/vorlath
(
  cd "$work/cmake"
  # shellcheck disable=SC2046 # the flags are meant to be split
  g++ mygame.cpp -o mygame $(pkg-config --cflags --libs vorlath)
)
run_readme_program "$work/cmake/mygame" /usr/share/games/vorlath
expect_installed_version
[[ $(sound_convert --help) == "usage: sound_convert"* ]] || fail "sound_convert is not on the PATH"

if [ -n "$doc" ]; then
  [ -s /usr/share/doc/libvorlath-doc/html/index.html ] || fail "the manual is not installed"
fi

# ---- removed --------------------------------------------------------------------------
apt_get remove "${packages[@]}"
for package in "${packages[@]}"; do
  ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
    fail "$package is still installed"
done
while read -r path; do
  [ -n "$path" ] && [ "${path: -1}" != / ] || continue
  [ ! -e "$path" ] && [ ! -L "$path" ] || fail "$path is still there after removing the packages"
done < <(cat "$work/game.list" "$work/dev.list" ${doc:+"$work/doc.list"})
for path in /usr/share/games/vorlath /usr/lib/games/vorlath /usr/include/vorlath \
  "/usr/lib/$multiarch/cmake/Vorlath" /usr/share/doc/vorlath /usr/share/doc/libvorlath-dev \
  /usr/share/doc/libvorlath-doc; do
  [ ! -e "$path" ] || fail "$path is still there after removing the packages"
done
