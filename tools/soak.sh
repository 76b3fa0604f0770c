#!/usr/bin/env bash
# Plays the real game in a real window under Xvfb for a given time with random clicks,
# keys, wheel turns, menu pages, fullscreen and v-sync switches, key re-binding and
# window resizes. Every five seconds it checks that the game is alive and answers a
# window manager's ping, and samples its resident memory; at the end it closes the
# window and checks the exit status and that "settings.txt", "keybinds.txt" and
# "topscore.txt" are well-formed. Prints the memory curve (start, peak, end, and one
# sample a minute).
#
#   bash tools/soak.sh [--sound] [seconds]   (default 60; build first, e.g. bash tools/setup.sh)
#
# Without --sound the game runs with SDL's dummy audio driver and no sound files. With it,
# the game has its four sounds and plays them into SDL's disk driver (written to
# /dev/null in real time), and every other action bursts the boxes found on the screen; the
# checks also read the number of voices and sounds in the game (through gdb) and print
# their curve, which must stay flat: finished voices are swept every 20 seconds.
#
# VORLATH_BUILD_DIR picks the build (default build/); SOAK_SEED repeats a run's choices.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

sound=0
if [[ ${1:-} == --sound ]]; then
  sound=1
  shift
  command -v gdb >/dev/null || { echo "soak: --sound reads the voice count with gdb" >&2; exit 2; }
fi
seconds=${1:-60}
build_dir=$root/${VORLATH_BUILD_DIR:-build}
game=$build_dir/run/vorlath
xwin=$build_dir/tests/xwin
for tool in "$game" "$xwin"; do
  [[ -x $tool ]] || { echo "soak: $tool is missing; build first" >&2; exit 2; }
done
seed=${SOAK_SEED:-$(( $(date +%s) % 32768 ))}
RANDOM=$seed

work=$(mktemp -d)
xvfb_pid='' wm_pid='' game_pid=''
cleanup() {
  for pid in $game_pid $wm_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "soak: FAILED after $(( SECONDS - start ))s: $*" >&2
  echo "soak: seed $seed; last actions:" >&2
  tail -n 15 "$work/actions.log" >&2 || true
  tail -n 30 "$work/game.log" >&2 || true
  exit 1
}

# ---- an X server with a window manager, and the game in a folder of its own --------
display=''
for n in $(seq 70 120); do
  [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
  display=:$n
  break
done
[[ -n $display ]] || { echo "soak: no free X display" >&2; exit 2; }
export DISPLAY=$display
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.1; done
if command -v evilwm >/dev/null; then
  evilwm >/dev/null 2>&1 &
  wm_pid=$!
fi

# A copy of the game, so that a build during a long soak does not touch the one running.
cp "$game" "$build_dir"/run/*.ttf "$build_dir"/run/*.png "$work/"
cd "$work"
if (( sound )); then
  cp "$build_dir"/run/*.snd "$work/"
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null ./vorlath >"$work/game.log" 2>&1 &
else
  SDL_AUDIODRIVER=dummy ./vorlath >"$work/game.log" 2>&1 &
fi
game_pid=$!
wid=$("$xwin" find Vorlath 30) || fail "no game window"
start=$SECONDS

# ---- input ------------------------------------------------------------------------
size() { read -r w h < <("$xwin" size "$wid") || fail "the window is gone"; }
note() { echo "$(( SECONDS - start )) $*" >>"$work/actions.log"; }
xdo() { xdotool "$@" >/dev/null 2>&1 || true; }
# A click at a window fraction given in thousandths.
click_at() {
  size
  xdo mousemove --window "$wid" $(( $1 * w / 1000 )) $(( $2 * h / 1000 )) click "${3:-1}"
  sleep 0.05
}
key() { xdo key --window "$wid" "$1"; sleep 0.05; }
# Anywhere but the pause menu's Exit button (and the page buttons at the same place),
# which would end the game.
random_point() {
  while :; do
    px=$(( RANDOM % 1000 )) py=$(( RANDOM % 1000 ))
    (( px >= 230 && px <= 770 && py >= 640 && py <= 750 )) || return 0
  done
}
keys=(Escape p p space Return Up Down Left Right BackSpace Tab a b f q z 1 5 F1 Shift_L)

# Main menu buttons (centres in thousandths of the window): Video, Audio, Key Binds.
open_page() { key Escape; click_at 500 "$1"; }
close_page() { key Escape; key Escape; }

# Bursts: a click on every box found on the screen, in one go (none found: a click at
# random).
burst() {
  local spots x y
  mapfile -t spots < <("$xwin" boxes "$wid" 2>/dev/null || true)
  if (( ${#spots[@]} == 0 )); then
    random_point; note "click $px $py"; click_at "$px" "$py"
    return
  fi
  local moves=()
  for spot in "${spots[@]}"; do
    read -r x y <<<"$spot"
    moves+=(mousemove --window "$wid" "$x" "$y" click 1)
  done
  note "burst ${#spots[@]} boxes"; bursts=$(( bursts + ${#spots[@]} ))
  xdo "${moves[@]}"
  sleep 0.05
}

bursts=0
act() {
  if (( sound && RANDOM % 2 )); then burst; return; fi
  local choice=$(( RANDOM % 100 ))
  if (( choice < 35 )); then
    random_point; note "click $px $py"; click_at "$px" "$py"
  elif (( choice < 50 )); then
    local k=${keys[RANDOM % ${#keys[@]}]}; note "key $k"; key "$k"
  elif (( choice < 60 )); then
    local b=$(( 4 + RANDOM % 2 )) n=$(( 1 + RANDOM % 3 ))
    note "wheel $b x$n"; size
    xdo mousemove --window "$wid" $(( RANDOM % w )) $(( RANDOM % h )) click --repeat "$n" "$b"
  elif (( choice < 68 )); then
    if (( RANDOM % 2 )); then note "fullscreen switch"; open_page 403; click_at 500 300
    else note "v-sync switch"; open_page 403; click_at 500 400; fi
    close_page
  elif (( choice < 74 )); then
    note "audio page"; open_page 500
    if (( RANDOM % 2 )); then click_at 500 300
    else
      size
      xdo mousemove --window "$wid" $(( 310 * w / 1000 )) $(( 400 * h / 1000 )) mousedown 1 \
        mousemove --window "$wid" $(( (300 + RANDOM % 400) * w / 1000 )) $(( 400 * h / 1000 )) \
        mouseup 1
    fi
    close_page
  elif (( choice < 84 )); then
    # Click a binding's input, then give it a key, a mouse button or a wheel step.
    local row=$(( RANDOM % 5 ))
    open_page 597; click_at 650 $(( 37 + 50 * row ))
    case $(( RANDOM % 3 )) in
      0) local k=${keys[RANDOM % ${#keys[@]}]}; note "re-bind $row to key $k"; key "$k" ;;
      1) local b=$(( 1 + RANDOM % 3 )); note "re-bind $row to button $b"; click_at 500 500 "$b" ;;
      2) note "re-bind $row to the wheel"; click_at 500 500 $(( 4 + RANDOM % 2 )) ;;
    esac
    close_page
  elif (( choice < 92 )); then
    local nw=$(( 200 + RANDOM % 1100 )) nh=$(( 150 + RANDOM % 700 ))
    note "resize $nw $nh"; xdo windowsize "$wid" "$nw" "$nh"; sleep 0.1
  else
    note "menu toggle"; key Escape
  fi
}

# ---- checks -------------------------------------------------------------------------
rss() { awk '/^VmRSS:/ {print $2}' "/proc/$game_pid/status" 2>/dev/null; }
alive() {
  [[ $(awk '{print $3}' "/proc/$game_pid/stat" 2>/dev/null) =~ ^[^Z]$ ]]
}
# Responsive: the game answers a window manager's ping from its event loop, which runs
# once per frame, within five seconds.
responsive() { "$xwin" ping "$wid" 5; }

# The game's voice and sound counts ("VOICES SOUNDS"), read by attaching gdb for a moment.
audio_counts() {
  gdb -p "$game_pid" -batch -nx -ex 'print audio.voices.count' -ex 'print audio.sounds.count' \
    2>/dev/null | awk '/^\$[0-9]+ = / {printf "%s ", $3} END {print ""}'
}

rss_start='' rss_peak=0 rss_now=0 last_check=-1 last_sample=-60 checks=0 actions=0
voices_now=0 voices_peak=0 sounds_now=0 voice_curve=() last_count=-1 final=0
curve=()
check() {
  alive || fail "the game died"
  wid=$("$xwin" find Vorlath 5) || fail "the window is gone"
  responsive || fail "no answer to a ping for five seconds"
  rss_now=$(rss)
  [[ -n $rss_start ]] || rss_start=$rss_now
  (( rss_now > rss_peak )) && rss_peak=$rss_now
  local t=$(( SECONDS - start ))
  # Attaching gdb takes a few seconds: the counts are read twice a minute.
  if (( sound && (t - last_count >= 30 || last_count < 0 || final) )); then
    last_count=$t
    read -r voices_now sounds_now < <(audio_counts) || true
    [[ $voices_now =~ ^[0-9]+$ ]] || fail "cannot read the voice count"
    (( voices_now > voices_peak )) && voices_peak=$voices_now
    voice_curve+=("${t}s:${voices_now}v/${sounds_now}s")
  fi
  if (( t - last_sample >= 60 )); then
    curve+=("${t}s:$(( rss_now / 1024 ))MB")
    last_sample=$t
  fi
  checks=$(( checks + 1 ))
}

sleep 1
check
while (( SECONDS - start < seconds )); do
  act
  actions=$(( actions + 1 ))
  if (( SECONDS - start - last_check >= 5 )); then check; last_check=$(( SECONDS - start )); fi
done
final=1
check
curve+=("$(( SECONDS - start ))s:$(( rss_now / 1024 ))MB")

# ---- the end: close the window, check the exit and the files ----------------------
rss_end=$rss_now
note "close"
"$xwin" close "$wid" || true
status=0
for _ in $(seq 300); do alive || break; sleep 0.1; done
alive && fail "the game did not end within 30 s of the close request"
wait "$game_pid" || status=$?
game_pid=''
(( status == 0 )) || fail "the game ended with status $status"

# The six fields on the first line, then the later settings, each on a line of its own
# (written only when not at their defaults).
{
  IFS= read -r first || true
  [[ $first =~ ^[01]\ [0-9]+\ [0-9]+\ [01]\ [01]\ -?[0-9]+\.[0-9]{6}$ ]] ||
    fail "settings.txt is malformed: $(cat settings.txt)"
  while IFS= read -r later || [[ -n $later ]]; do
    [[ $later =~ ^controller_vibration\ 0$ ||
       $later =~ ^(music|effects)_volume\ -?[0-9]+\.[0-9]{6}$ ||
       $later =~ ^language\ [A-Za-z0-9_.@-]+$ ]] ||
      fail "settings.txt has a malformed line: $later"
  done
} <settings.txt
[[ $(cat topscore.txt) =~ ^[0-9]+$ ]] || fail "topscore.txt is malformed: $(cat topscore.txt)"
{
  read -r count || fail "keybinds.txt is empty"
  [[ $count =~ ^[0-9]+$ ]] || fail "keybinds.txt has no count"
  entries=0
  while (( entries < count )) && { IFS= read -r line || [[ -n $line ]]; }; do
    length=${line%% *} rest=${line#* }
    [[ $length =~ ^[0-9]+$ ]] || fail "keybinds.txt line without a length: $line"
    codes=${rest:length}
    [[ $codes =~ ^\ [0-9]+\ -?[0-9]+\ -?[0-9]+$ ]] || fail "keybinds.txt bad entry: $line"
    entries=$(( entries + 1 ))
  done
  (( entries == count )) || fail "keybinds.txt holds $entries entries, not $count"
  # Then, when a binding has a controller input, the controller part; then the menu's
  # navigation bindings in a part of their own.
  IFS= read -r line || [[ -n $line ]] || line=''
  if [[ $line =~ ^controller\ ([0-9]+)$ ]]; then
    inputs=${BASH_REMATCH[1]} seen=0
    while (( seen < inputs )) && { IFS= read -r line || [[ -n $line ]]; }; do
      length=${line%% *} rest=${line#* }
      [[ $length =~ ^[0-9]+$ ]] || fail "keybinds.txt controller line without a length: $line"
      [[ ${rest:length} =~ ^\ [^[:space:]]+$ ]] || fail "keybinds.txt bad controller entry: $line"
      seen=$(( seen + 1 ))
    done
    (( seen == inputs )) || fail "keybinds.txt holds $seen controller inputs, not $inputs"
    IFS= read -r line || [[ -n $line ]] || line=''
  fi
  if [[ -n $line ]]; then
    [[ $line =~ ^menu\ ([0-9]+)$ ]] || fail "keybinds.txt: text after the entries: $line"
    menu=${BASH_REMATCH[1]} seen=0
    while IFS= read -r line || [[ -n $line ]]; do
      length=${line%% *} rest=${line#* }
      [[ $length =~ ^[0-9]+$ ]] || fail "keybinds.txt menu line without a length: $line"
      [[ ${rest:length} =~ ^\ [0-9]+\ -?[0-9]+\ -?[0-9]+\ ([0-9]+)((\ [^[:space:]]+)*)$ ]] ||
        fail "keybinds.txt bad menu entry: $line"
      words=(${BASH_REMATCH[2]})
      (( ${#words[@]} == BASH_REMATCH[1] )) || fail "keybinds.txt menu entry with a wrong input count: $line"
      seen=$(( seen + 1 ))
    done
    (( seen == menu )) || fail "keybinds.txt holds $seen menu bindings, not $menu"
  fi
} <keybinds.txt
[[ -z $(find . -name '*.txt.*') ]] || fail "temporary files left: $(find . -name '*.txt.*')"

echo "soak: passed: $(( SECONDS - start ))s, $actions actions, $checks checks, seed $seed"
echo "soak: resident memory: start $(( rss_start / 1024 )) MB, peak $(( rss_peak / 1024 )) MB, end $(( rss_end / 1024 )) MB"
echo "soak: curve: ${curve[*]}"
if (( sound )); then
  echo "soak: sound: $bursts bursts; voices peak $voices_peak, end $voices_now; sounds end $sounds_now"
  echo "soak: voices/sounds curve (twice a minute): ${voice_curve[*]}"
fi
echo "soak: files: settings.txt '$(cat settings.txt)', topscore.txt '$(cat topscore.txt)', keybinds.txt $count entries"
# Memory must stay bounded: the end may not be far above the start.
(( rss_end <= 2 * rss_start + 65536 )) || fail "resident memory grew from $rss_start kB to $rss_end kB"
# Voices must not pile up: the sweep leaves the four held ones and those of the last
# 20 seconds, far fewer than this however fast the bursts come.
(( voices_peak <= 1000 )) || fail "$voices_peak voices at once: finished voices are not swept"
