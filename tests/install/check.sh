#!/usr/bin/env bash
# Installs the game from a build folder into a scratch prefix (through DESTDIR, as a package
# build does) and checks what a packager and a player would: the desktop files validate, and the
# installed launcher runs the game from any working directory with its saves in the user's folder,
# and answers a command line the game refuses without making any folder.
# Usage: check.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=/opt/rowcraft-check
DESTDIR="$work/stage" cmake --install "$build" --prefix "$prefix" >/dev/null
root="$work/stage$prefix"

fail() { echo "FAILED: $*"; exit 1; }
for file in bin/rowcraft libexec/rowcraft/rowcraft libexec/rowcraft/libmidiplayer.so \
    share/rowcraft/res/gui/rowcraft.png share/rowcraft/res/bgm/list.ini \
    share/applications/net.rowcraft.Rowcraft.desktop \
    share/metainfo/net.rowcraft.Rowcraft.metainfo.xml \
    share/icons/hicolor/48x48/apps/net.rowcraft.Rowcraft.png \
    share/icons/hicolor/scalable/apps/net.rowcraft.Rowcraft.svg; do
    [ -e "$root/$file" ] || fail "$file was not installed"
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/share/applications/net.rowcraft.Rowcraft.desktop"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$root/share/metainfo/net.rowcraft.Rowcraft.metainfo.xml" \
        >/dev/null || fail "metainfo does not validate"
fi

# The launcher names the final paths; run the staged copy in their place.
sed "s|$prefix|$root|g" "$root/bin/rowcraft" >"$work/rowcraft"
chmod +x "$work/rowcraft"
mkdir -p "$work/elsewhere" "$work/data"
cd "$work/elsewhere"
# A command line the game refuses is answered with the usage and exit 2, and makes nothing.
for words in "--res /nonexistent" "--save $work/no-such-saves" "--bogus"; do
    status=0
    # shellcheck disable=SC2086 # the words are split on purpose
    XDG_DATA_HOME="$work/data" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$work/rowcraft" \
        $words 2>"$work/stderr.txt" || status=$?
    [ "$status" = 2 ] || fail "$words: exit code $status, not 2"
    grep -q '^Usage: rowcraft' "$work/stderr.txt" || fail "$words: no usage on stderr"
    [ -z "$(ls -A "$work/data")" ] || fail "$words: the launcher made $(ls -A "$work/data")"
done
XDG_DATA_HOME="$work/data" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$work/rowcraft" \
    2>"$work/stderr.txt" &
pid=$!
sleep 2
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "exit code $status: $(cat "$work/stderr.txt")"
[ -f "$work/data/rowcraft/save/items.dat" ] || fail "no saves in the user's folder"
[ -L "$work/data/rowcraft/res" ] || fail "the user's folder does not link the installed data"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "the game wrote into the working directory"
echo "installed: files in place, desktop files valid, launcher ran and saved per user"
