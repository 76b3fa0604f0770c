# The installed `vorlath` launcher: the player's files go to $XDG_DATA_HOME/vorlath, or
# ~/.local/share/vorlath, never to the folder it is started from; bad set-ups get a
# clear message.
source "$(dirname "$0")/lib.sh"

launcher=$VORLATH_PREFIX/games/vorlath
home="$work/hôme dir"
elsewhere=$work/elsewhere
mkdir -p "$home" "$elsewhere"

# Started from another folder without XDG_DATA_HOME: the files land in ~/.local/share,
# next to links to the installed assets.
run_until_open "$elsewhere" "$launcher" -u XDG_DATA_HOME HOME="$home"
data=$home/.local/share/vorlath
expect_player_files "$data"
[ "$(readlink "$data/seguisym.ttf")" = "$VORLATH_PREFIX/share/games/vorlath/seguisym.ttf" ] ||
  fail "the font is not linked into $data"
expect_empty "$elsewhere"

# A second start finds its settings again; XDG_DATA_HOME that is relative counts as unset.
echo "0 1000 600 0 1 0.500000" >"$data/settings.txt"
run_until_open "$elsewhere" "$launcher" XDG_DATA_HOME=relative/path HOME="$home"
grep -q '0.500000$' "$data/settings.txt" || fail "the saved volume was not read back"

# A missing XDG_DATA_HOME folder is made; nothing goes to HOME then.
rm -rf "$home/.local"
xdg="$work/xdg data/not yet"
run_until_open "$elsewhere" "$launcher" XDG_DATA_HOME="$xdg" HOME="$home"
expect_player_files "$xdg/vorlath"
expect_empty "$home"
expect_empty "$elsewhere"

# Two launchers at once: two working games sharing the folder, which stays tidy.
start_in "$elsewhere" XDG_DATA_HOME="$xdg" HOME="$home" "$launcher"
first=$pid
start_in "$elsewhere" XDG_DATA_HOME="$xdg" HOME="$home" "$launcher"
second=$pid
wait_until_open "$first" || fail "the first of two launchers did not open its window"
wait_until_open "$second" || fail "the second of two launchers did not open its window"
stop_and_wait "$first"
[ "$status" = 0 ] || fail "the first of two games ended with status $status"
stop_and_wait "$second"
[ "$status" = 0 ] || fail "the second of two games ended with status $status"
expect_player_files "$xdg/vorlath"
[ -z "$(find "$xdg/vorlath" -name '.*' -o -name '*.??????')" ] ||
  fail "temporary files were left: $(ls -A "$xdg/vorlath")"
expect_settings_only_in "$work" "$xdg/vorlath"

# Set-ups that leave no place for the player's files: a message and status 1, no game.
blocked="$work/a file"
touch "$blocked"
expect_refusal() {
  local expected=$1 output
  shift
  status=0
  output=$(env -C "$elsewhere" "$@" "$launcher" 2>&1) || status=$?
  [ "$status" = 1 ] || fail "status $status instead of 1 for: $*"
  [[ $output == *"$expected"* ]] || fail "message for $* was: $output"
}
expect_refusal "cannot create the folder for your files: $blocked/vorlath" \
  XDG_DATA_HOME="$blocked" HOME="$home"
expect_refusal "set HOME or XDG_DATA_HOME" -u XDG_DATA_HOME -u HOME
if [ "$(id -u)" != 0 ]; then  # root may write anywhere
  locked=$work/locked
  mkdir -p "$locked/vorlath"
  chmod 555 "$locked/vorlath"
  expect_refusal "cannot write to the folder for your files: $locked/vorlath" \
    XDG_DATA_HOME="$locked" HOME="$home"
  chmod 755 "$locked/vorlath"
fi
expect_empty "$elsewhere"
