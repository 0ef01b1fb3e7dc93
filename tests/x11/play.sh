#!/usr/bin/env bash
# Plays the real game in a real (virtual) X server as a player would: steer with the arrows, let
# the boat end, see the banner, start the next boat with Z, quit with Escape. Checks the exit code,
# the save files and the parts of the screen that do not depend on timing.
# Usage: play.sh GAME_EXECUTABLE SOURCE_DIR
set -euo pipefail
game=$(realpath "$1")
source_dir=$(realpath "$2")
fixtures=$source_dir/tests/x11/fixtures
for tool in xvfb-run xdotool import compare; do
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
shot() { import -window root "$work/$1.png"; }
# Pixels of a crop that differ from the fixture by more than the fuzz.
differing() {
    convert "$work/$1.png" -crop "$2" +repage "$work/$1-crop.png"
    if [ "${UPDATE_FIXTURES:-0}" = 1 ]; then cp "$work/$1-crop.png" "$fixtures/$3"; fi
    compare -metric AE -fuzz 20% "$work/$1-crop.png" "$fixtures/$3" null: 2>&1 || true
}
# Pixels near the banner's colour in the middle of the screen.
banner_pixels() {
    convert "$work/$1.png" -crop 400x120+200+240 +repage -fuzz 12% -fill black +opaque '#ff6464' \
        -fill white -opaque '#ff6464' -format '%[fx:round(mean*w*h)]' info:
}

env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy "$game" >"$work/game.log" 2>&1 &
pid=$!
window=$(timeout 20 xdotool search --sync --name 'rowcraft Ver0.92' | head -n 1) || true
[ -n "$window" ] || fail "no window: $(cat "$work/game.log")"
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
sleep 1
shot sailing
# The deep water below the boat's lane, and the hit-point gauge of a fresh boat.
[ "$(differing sailing 60x30+0+565 deep-water.png)" -lt 20 ] || fail "deep water looks wrong"
[ "$(differing sailing 40x24+343+104 hp-gauge.png)" -lt 40 ] || fail "the HUD gauge looks wrong"

xdotool keydown Up; sleep 0.6; xdotool keyup Up
xdotool keydown Down; sleep 0.6; xdotool keyup Down
# Left alone, the boat's power drains away and it comes to rest: the banner shows.
seen=0
for _ in $(seq 1 40); do
    sleep 0.5
    shot banner
    if [ "$(banner_pixels banner)" -gt 150 ]; then seen=1; break; fi
done
[ "$seen" = 1 ] || fail "no banner after the boat ended"

xdotool keydown z; sleep 0.3; xdotool keyup z
sleep 1
shot restarted
[ "$(banner_pixels restarted)" -lt 50 ] || fail "the banner stayed after Z"

# A quick tap, shorter than a frame, must still count.
xdotool key --delay 1 Escape
for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "still running five seconds after Escape"
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "exit code $status: $(cat "$work/game.log")"
grep -q '^highscore=[0-9]*\.[0-9]\{12\}$' save/stats.dat || fail "stats.dat: $(cat save/stats.dat)"
[ "$(grep -c ',$' save/items.dat)" -ge 1 ] || fail "items.dat has no soul"
echo "played: banner seen, restarted, quit cleanly; $(wc -l <save/items.dat) soul(s) saved"
SESSION
chmod +x "$work/session.sh"
xvfb-run -a -s "-screen 0 800x600x24" "$work/session.sh" "$game" "$work" "$fixtures"
