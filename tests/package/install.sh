# Installs the build into the test prefix, fresh, and checks that each part is in place.
source "$(dirname "$0")/lib.sh"

rm -rf "$VORLATH_PREFIX"
cmake --install "$VORLATH_BUILD_DIR" --prefix "$VORLATH_PREFIX" >/dev/null

for file in \
  bin/vorlath lib/vorlath/vorlath \
  share/vorlath/seguisym.ttf share/vorlath/quern_logo-vell.png share/vorlath/Morvane.png \
  share/vorlath/arrow_up.png share/vorlath/arrow_down.png \
  share/vorlath/burst.snd share/vorlath/chime.snd share/vorlath/timeout.snd share/vorlath/click.snd \
  share/applications/vorlath.desktop share/icons/hicolor/64x64/apps/vorlath.png \
  lib/libvorlath_engine.a include/vorlath/vorlath.h include/vorlath/engine/core/engine.h \
  lib/cmake/Vorlath/VorlathConfig.cmake lib/pkgconfig/vorlath.pc; do
  [ -e "$VORLATH_PREFIX/$file" ] || fail "not installed: $file"
done
[ -x "$VORLATH_PREFIX/bin/vorlath" ] || fail "the launcher is not executable"

