#!/usr/bin/env bash
# Plays the real game in a real (virtual) X server, under a window manager, as a player would:
# steer with the arrows, let the boat end, see the banner, start the next boat with Z, go
# fullscreen and back, quit with Escape. Checks the window's class, the exit code, the save files
# and the parts of the screen that do not depend on timing; the boats are followed by the game's
# log, not by the clock.
# Usage: play.sh GAME_EXECUTABLE SOURCE_DIR
set -euo pipefail
game=$(realpath "$1")
source_dir=$(realpath "$2")
fixtures=$source_dir/tests/x11/fixtures
for tool in xvfb-run xdotool xprop xwininfo openbox import compare; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$source_dir/res" "$work/res"
mkdir -p "$work/save"

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
set -euo pipefail
game=$1; work=$2; fixtures=$3
[ "${TRACE:-0}" = 1 ] && set -x
cd "$work"
fail() { echo "FAILED: $*"; kill "$pid" 2>/dev/null || true; exit 1; }
# The game's window as it is now ($window; false when there is none). Going fullscreen may give
# the game a new window in place of the one it had, so whatever looks at the window asks for it
# afresh each time instead of keeping an id that may be gone. A shown window is preferred to one
# that is still being set up or taken down; one whose properties cannot be read is gone already.
find_window() {
    local found candidate info first=
    found=$(xdotool search --name 'rowcraft Ver0.92' 2>/dev/null) || true
    for candidate in $found; do
        info=$(xwininfo -id "$candidate" 2>/dev/null) || continue
        [ -n "$first" ] || first=$candidate
        if grep -q 'Map State: IsViewable' <<<"$info"; then
            window=$candidate
            return 0
        fi
    done
    [ -n "$first" ] || return 1
    window=$first
}
shot() { find_window && import -window "$window" "$work/$1.png"; }
# Pixels of a crop that differ from the fixture by more than the fuzz.
differing() {
    convert "$work/$1.png" -crop "$2" +repage "$work/$1-crop.png"
    if [ "${UPDATE_FIXTURES:-0}" = 1 ]; then cp "$work/$1-crop.png" "$fixtures/$3"; fi
    compare -metric AE -fuzz 20% "$work/$1-crop.png" "$fixtures/$3" null: 2>&1 || true
}
# Pixels of a crop that are not black.
lit_pixels() {
    convert "$work/$1.png" -crop "$2" +repage -fuzz 8% -fill white +opaque black \
        -format '%[fx:round(mean*w*h)]' info:
}
# True once the window is fullscreen (`full`) or not (`windowed`) at `width`x`height`; half a
# minute at most, for a hang.
window_is() {
    local want=$1 width=$2 height=$3 state size
    for _ in $(seq 1 300); do
        state=none size=none
        if find_window; then
            state=$(xprop -id "$window" _NET_WM_STATE 2>&1) || state="gone"
            size=$(xwininfo -id "$window" 2>/dev/null |
                awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}') || size="gone"
        fi
        if [ "$size" = "${width}x${height}" ]; then
            case "$want:$state" in
                full:*_NET_WM_STATE_FULLSCREEN*) return 0 ;;
                windowed:*_NET_WM_STATE_FULLSCREEN*) ;;
                windowed:*) return 0 ;;
            esac
        fi
        sleep 0.1
    done
    echo "state: $state, size: $size"
    return 1
}
# Pixels near the banner's colour in the middle of the screen.
banner_pixels() {
    convert "$work/$1.png" -crop 400x120+200+240 +repage -fuzz 12% -fill black +opaque '#ff6464' \
        -fill white -opaque '#ff6464' -format '%[fx:round(mean*w*h)]' info:
}

# Lines of the game's log (ROWCRAFT_LOG=1) that begin with $1.
log_count() {
    grep -c "^$1" "$work/game.log" || true
}
# True once the log holds at least $2 lines that begin with $1 (a minute at most, for a hang).
await_log() {
    for _ in $(seq 1 600); do
        [ "$(log_count "$1")" -ge "$2" ] && return 0
        sleep 0.1
    done
    return 1
}
# Takes picture $1 every $3 seconds until the check $2 (given the picture's name) passes on one;
# false after a hundred pictures. A busy machine may be slow to show what is asked, so pictures
# are taken until it is there; a screen drawn wrong never gets there.
shoot_until() {
    local name=$1 check=$2 pause=$3
    for _ in $(seq 1 100); do
        shot "$name" && "$check" "$name" && return 0
        sleep "$pause"
    done
    return 1
}
# Starts the game with its output in $1 and the environment given after it, and finds its
# window ($window, empty when none came; the game is $pid).
start_game() {
    local log=$1
    shift
    env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy "$@" "$game" >"$work/$log" 2>&1 &
    pid=$!
    # A search walks the window tree and fails outright (BadWindow) when a window goes away under
    # it, as short-lived ones do while the game and the window manager start; it is asked again.
    window=
    for _ in $(seq 1 200); do
        find_window && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
}
# True once the game has ended (half a minute at most, for a hang).
await_exit() {
    for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    ! kill -0 "$pid" 2>/dev/null
}

# Fullscreen is the window manager's to grant.
openbox >"$work/wm.log" 2>&1 &
for _ in $(seq 1 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' && break
    sleep 0.1
done

start_game game.log ROWCRAFT_LOG=1
[ -n "$window" ] || fail "no window: $(cat "$work/game.log")"
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
sleep 1
# Docks group the running game with its launcher by the desktop file's StartupWMClass.
find_window || fail "the window went away: $(cat "$work/game.log")"
class=$(xprop -id "$window" WM_CLASS 2>&1) || fail "the window went away: $class; $(cat "$work/game.log")"
[ "$class" = 'WM_CLASS(STRING) = "net.rowcraft.Rowcraft", "net.rowcraft.Rowcraft"' ] ||
    fail "window class: $class"
# The deep water below the boat's lane, and the hit-point gauge of a fresh boat. A busy machine
# may not have shown the first frame yet: pictures are taken until the water is there.
deep_water() { [ "$(differing "$1" 60x30+0+565 deep-water.png)" -lt 20 ]; }
shoot_until sailing deep_water 0.2 || fail "deep water looks wrong"
[ "$(differing sailing 40x24+343+104 hp-gauge.png)" -lt 40 ] || fail "the HUD gauge looks wrong"

xdotool keydown Up; sleep 0.6; xdotool keyup Up
xdotool keydown Down; sleep 0.6; xdotool keyup Down
# Left alone, the boat's power drains away and it comes to rest: the banner shows, and Z brings
# the next boat before the banner's wait is over. How fast a busy machine runs the game decides
# what the screen shows when; the game's log says what happened, so the checks go by it: boat
# N's banner is looked for while boat N+1 has not come, and Z is pressed only then. Should the
# next boat come by the wait before a picture caught the banner, the next boat is tried.
banner_seen=0
restarted=0
for boat in 1 2 3; do
    await_log 'boat ended' "$boat" || fail "boat $boat never ended: $(cat "$work/game.log")"
    seen=0
    while [ "$(log_count 'next boat')" -lt "$boat" ]; do
        if shot banner && [ "$(banner_pixels banner)" -gt 150 ]; then seen=1; break; fi
        sleep 0.2
    done
    [ "$seen" = 1 ] || continue
    banner_seen=1
    xdotool keydown z; sleep 0.3; xdotool keyup z
    await_log 'next boat' "$boat" || fail "no next boat after Z: $(cat "$work/game.log")"
    how=$(grep '^next boat' "$work/game.log" | sed -n "${boat}p")
    if [ "$how" = 'next boat: asked for' ]; then
        restarted=1
        break
    fi
done
[ "$banner_seen" = 1 ] || fail "no banner after the boat ended"
[ "$restarted" = 1 ] || fail "Z never brought the next boat: $(cat "$work/game.log")"
# The banner went with its boat: a picture without it, unless by the time of the picture the
# next boat has ended too (the log is read after the picture).
banner_gone() { [ "$(banner_pixels "$1")" -lt 50 ] || [ "$(log_count 'boat ended')" -gt "$boat" ]; }
shoot_until restarted banner_gone 0.1 || fail "the banner stayed after Z"

# F11: the whole 16:9 screen, the 4:3 picture between black bars (160 pixels each side).
xdotool key F11
window_is full 1280 720 || fail "not fullscreen after F11"
# The game shows the new layout at its next frame: pictures are taken until one has it ($wrong
# says what the last one lacked).
between_bars() {
    wrong=
    [ "$(lit_pixels "$1" 150x720+0+0)" -lt 20 ] || wrong="no black bar on the left"
    [ "$(lit_pixels "$1" 150x720+1130+0)" -lt 20 ] || wrong="no black bar on the right"
    [ "$(lit_pixels "$1" 100x30+180+680)" -gt 2900 ] || wrong="no picture between the bars"
    [ -z "$wrong" ]
}
shoot_until fullscreen between_bars 0.2 || fail "$wrong"
# Alt+Enter: back to the window as it was.
xdotool key alt+Return
window_is windowed 800 600 || fail "not back in the window after Alt+Enter"

# P holds the picture still (once the game says it stands still, two shots are the same) and P
# lets it go on (two shots then differ: the sea and the clouds move every pass).
xdotool key p
await_log 'pause: the game stands still' 1 || fail "P did not pause: $(cat "$work/game.log")"
shot paused-a || fail "no window to take a picture of"
sleep 0.5
shot paused-b || fail "no window to take a picture of"
moved=$(compare -metric AE "$work/paused-a.png" "$work/paused-b.png" null: 2>&1 || true)
[ "$moved" = 0 ] || fail "the picture moved while paused ($moved pixels)"
xdotool key p
await_log 'pause: the game goes on' 1 || fail "P did not resume: $(cat "$work/game.log")"
moved_on() {
    [ "$(compare -metric AE "$work/paused-b.png" "$work/$1.png" null: 2>&1 || true)" != 0 ]
}
shoot_until resumed moved_on 0.1 || fail "the picture stood still after P again"

# Fullscreen is kept for the next start.
xdotool key F11
window_is full 1280 720 || fail "not fullscreen after F11 the second time"

# A quick tap, shorter than a frame, must still count.
xdotool key --delay 1 Escape
await_exit || fail "still running half a minute after Escape"
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "exit code $status: $(cat "$work/game.log")"
grep -q '^highscore=[0-9]*\.[0-9]\{12\}$' save/stats.dat || fail "stats.dat: $(cat save/stats.dat)"
[ "$(grep -c ',$' save/items.dat)" -ge 1 ] || fail "items.dat has no soul"
grep -q '^fullscreen=1$' save/settings.ini || fail "settings.ini: $(cat save/settings.ini)"

start_game again.log
[ -n "$window" ] || fail "no window at the second start: $(cat "$work/again.log")"
window_is full 1280 720 || fail "not fullscreen at the second start"
xdotool key --delay 1 Escape
await_exit || fail "the second start still runs half a minute after Escape"
echo "played: banner seen, restarted, paused and resumed, quit cleanly; $(wc -l <save/items.dat) soul(s) saved; fullscreen kept for the next start"
SESSION
chmod +x "$work/session.sh"
xvfb-run -a -s "-screen 0 1280x720x24" "$work/session.sh" "$game" "$work" "$fixtures"
