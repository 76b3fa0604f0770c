# The Debian package: built by CPack, installed with apt-get, the `vorlath` command run
# from another folder keeps the player's files in the XDG folder, then removed again.
# Installing system packages needs root; the test is skipped (status 77) otherwise.
source "$(dirname "$0")/lib.sh"

if [ "$(id -u)" != 0 ]; then
  echo "skipped: installing a Debian package needs root"
  exit 77
fi
if dpkg-query -W -f='${Status}' vorlath 2>/dev/null | grep -q "ok installed"; then
  echo "skipped: a vorlath package is installed already and would be replaced"
  exit 77
fi

apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -qq "$@" >/dev/null
}

cpack -G DEB --config "$VORLATH_BUILD_DIR/CPackConfig.cmake" -B "$work/deb" >/dev/null
deb=$(echo "$work"/deb/vorlath_*.deb)
[ -f "$deb" ] || fail "CPack made no vorlath_*.deb"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libsdl2-2.0-0 libsdl2-image-2.0-0 libsdl2-ttf-2.0-0 libc6; do
  [[ $depends == *"$needed"* ]] || fail "the package does not depend on $needed: $depends"
done

trap 'apt_get remove vorlath || true; rm -rf "$temp_root"' EXIT
apt_get install "$deb"
[ "$(command -v vorlath)" = /usr/bin/vorlath ] || fail "vorlath is not on the PATH"

home="$work/player home"
elsewhere=$work/elsewhere
mkdir -p "$home" "$elsewhere"
run_until_open "$elsewhere" vorlath -u XDG_DATA_HOME HOME="$home"
expect_player_files "$home/.local/share/vorlath"
expect_empty "$elsewhere"
expect_settings_only_in "$work" "$home/.local/share/vorlath"

apt_get remove vorlath
for path in /usr/bin/vorlath /usr/lib/vorlath /usr/share/vorlath /usr/include/vorlath; do
  [ ! -e "$path" ] || fail "$path is still there after removing the package"
done
