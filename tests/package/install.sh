# Installs the build into the test prefix, fresh, and checks that each part is in place
# where Debian keeps it: the game's parts under games/, lib/games/ and share/games/,
# the engine's in the multiarch library folder.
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
  share/applications/vorlath.desktop share/icons/hicolor/64x64/apps/vorlath.png \
  "share/metainfo/$VORLATH_APPSTREAM_ID.metainfo.xml" share/man/man6/vorlath.6.gz \
  share/doc/vorlath/copyright share/doc/vorlath/changelog.gz \
  "$lib/libvorlath_engine.a" include/vorlath/vorlath.h include/vorlath/engine/core/engine.h \
  "$lib/cmake/Vorlath/VorlathConfig.cmake" "$lib/pkgconfig/vorlath.pc" \
  bin/sound_convert share/man/man1/sound_convert.1.gz \
  share/doc/libvorlath-dev/copyright share/doc/libvorlath-dev/changelog.gz; do
  [ -e "$VORLATH_PREFIX/$file" ] || fail "not installed: $file"
done
[ -x "$VORLATH_PREFIX/games/vorlath" ] || fail "the launcher is not executable"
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
