# Installs the build into the test prefix, fresh, and checks that each part is in place
# where Debian keeps it: the game's parts under games/, lib/games/ and share/games/,
# the engine's in the multiarch library folder; and what software centres read of the
# game: its AppStream id, the desktop entry named after it, the controls it names.
source "$(dirname "$0")/lib.sh"

rm -rf "$VORLATH_PREFIX"
cmake --install "$VORLATH_BUILD_DIR" --prefix "$VORLATH_PREFIX" >/dev/null

lib=$VORLATH_LIBDIR
for file in \
  games/vorlath lib/games/vorlath/vorlath \
  share/games/vorlath/seguisym.ttf share/games/vorlath/quern_logo-vell.png \
  share/games/vorlath/Morvane.png share/games/vorlath/arrow_up.png \
  share/games/vorlath/arrow_down.png \
  share/games/vorlath/burst.snd share/games/vorlath/chime.snd \
  share/games/vorlath/timeout.snd share/games/vorlath/click.snd \
  share/games/vorlath/music.ogg \
  "share/applications/$VORLATH_APPSTREAM_ID.desktop" share/icons/hicolor/64x64/apps/vorlath.png \
  "share/metainfo/$VORLATH_APPSTREAM_ID.metainfo.xml" share/man/man6/vorlath.6.gz \
  share/doc/vorlath/copyright share/doc/vorlath/changelog.gz \
  share/locale/de/LC_MESSAGES/vorlath.mo share/locale/ar/LC_MESSAGES/vorlath-engine.mo \
  "$lib/libvorlath_engine.a" include/vorlath/vorlath.h include/vorlath/engine/core/engine.h \
  "$lib/cmake/Vorlath/VorlathConfig.cmake" "$lib/pkgconfig/vorlath.pc" \
  bin/sound_convert share/man/man1/sound_convert.1.gz \
  share/doc/libvorlath-dev/copyright share/doc/libvorlath-dev/changelog.gz; do
  [ -e "$VORLATH_PREFIX/$file" ] || fail "not installed: $file"
done
[ -x "$VORLATH_PREFIX/games/vorlath" ] || fail "the launcher is not executable"
# The manual, when the docs target has built it: its site, without Doxygen's work files.
if [ -f "$VORLATH_BUILD_DIR/docs/html/index.html" ]; then
  manual=$VORLATH_PREFIX/share/doc/libvorlath-doc
  for file in html/index.html html/group__scene.html html/search/search.js copyright \
    changelog.gz; do
    [ -e "$manual/$file" ] || fail "not installed: share/doc/libvorlath-doc/$file"
  done
  [ -z "$(find "$manual" -name '*.md5' -o -name '*.map')" ] ||
    fail "the manual is installed with Doxygen's work files"
fi
# The installed headers include each other from the include folder, as vorlath/...
if grep -rnE '#include "(engine|menus)/' "$VORLATH_PREFIX/include/vorlath"; then
  fail "an installed header includes another by a short path"
fi
grep -q '#include "vorlath/engine/base/colour.h"' \
  "$VORLATH_PREFIX/include/vorlath/engine/scene/sprite.h" ||
  fail "sprite.h does not include colour.h as vorlath/engine/base/colour.h"
# The font is the system's, linked: outside /usr the link is absolute.
font=$VORLATH_PREFIX/share/games/vorlath/seguisym.ttf
[ -L "$font" ] && [ "$(readlink "$font")" = "$VORLATH_FONT_SOURCE" ] ||
  fail "the font is not a link to the system's font: $(ls -l "$font")"

# ---- the game's identity ------------------------------------------------------------
# The AppStream id is the reverse of a real domain (none of the names kept for examples
# and tests), in lower case; the metainfo carries it and launches the desktop entry of
# the same name.
id=$VORLATH_APPSTREAM_ID
[[ $id =~ ^[a-z][a-z0-9]*(\.[a-z][a-z0-9_]*){2,}$ ]] || fail "the AppStream id $id is not reverse-DNS"
case ${id%%.*} in
  example | test | invalid | localhost | local) fail "the AppStream id $id is a placeholder" ;;
esac
metainfo=$VORLATH_PREFIX/share/metainfo/$id.metainfo.xml
grep -qF "<id>$id</id>" "$metainfo" || fail "the metainfo does not carry the id $id"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $id.desktop"
[ ! -e "$VORLATH_PREFIX/share/applications/vorlath.desktop" ] ||
  fail "a desktop entry not named after the id is installed"
# The controls: the controller is named beside the mouse and keyboard, and so are the
# menus that work from the keyboard or a controller alone.
grep -qF "<control>gamepad</control>" "$metainfo" || fail "the metainfo names no controller"
for language in de fr ru ar; do
  grep -qF "<lang percentage=\"100\">$language</lang>" "$metainfo" ||
    fail "the metainfo does not list the language $language"
done
grep -q "keyboard alone" "$metainfo" || fail "the metainfo does not say the menus work from the keyboard"
! grep -q "for mouse and keyboard" "$metainfo" || fail "the metainfo says mouse and keyboard only"
if command -v appstreamcli >/dev/null; then
  status=0
  output=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || status=$?
  [ "$status" = 0 ] && ! grep -qE '^[EWIP]:' <<<"$output" ||
    fail "appstreamcli finds fault with the metainfo: $output"
else
  echo "appstreamcli not found (tools/setup.sh installs it): the metainfo is not validated"
fi
