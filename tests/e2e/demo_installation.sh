#!/bin/sh
# The demo installation as the build assembles it: every pack verifies, every picture a skin script names is
# there at the size its place gives, the settings name the hall program, and the lobby draws in the hall
# window on a real X display (photographed and checked pixel by pixel; without the servers it waits for rooms).
# Usage: demo_installation.sh INSTALLATION SOURCES VXPACK HALLRUN SCREENSHOT.png   (77, skipped, without a display)
set -eu
installation=$1 sources=$2 vxpack=$3 hallrun=$4 screenshot=$5
[ -n "${DISPLAY:-}" ] || { echo "no display: skipped"; exit 77; }
if [ -z "${DEMO_E2E_PRIVATE_DISPLAY:-}" ] && command -v xvfb-run > /dev/null; then
  DEMO_E2E_PRIVATE_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" sh "$0" "$@"
fi
problems=0
problem() { echo "$*" >&2; problems=$((problems + 1)); }

for pack in login.vxp hall/script/script.vxp hall/image/image.vxp hall/ui/ui.vxp hall/sound/sound.vxp \
  hall/prop/prop.vxp game/script/script.vxp game/image/image.vxp game/ui/ui.vxp; do
  "$vxpack" verify "$installation/$pack" > /dev/null || problem "$pack does not verify"
  case $pack in login.vxp) ;; *) [ -f "$installation/$(dirname "$pack")/game.ini" ] || problem "$pack has no game.ini" ;; esac
done
for entry in Login.luac reg.luac msgRes.luac server.luac ProvinceList.luac CharList.luac; do
  "$vxpack" list "$installation/login.vxp" | grep -q " $entry\$" || problem "login.vxp lacks $entry"
done

# Each skin table: its picture exists; a background's place is the picture's size; a strip holds four cells.
skins=0
for script in Login reg msgRes; do
  sed 's/--.*//' "$sources/packs/login/$script.lua" | tr -d '\n' | sed 's/}/}\n/g' |
    sed -n "s/^ *\([A-Z_0-9]*\) = { Rect = '\([0-9,]*\)', TexFile = '\([^']*\)'\(.*\)/\1 \2 \3 \4/p"
done > "$installation.skins"
while read -r name rect file rest; do
  skins=$((skins + 1))
  path=$installation/$(printf %s "$file" | sed 's/\\\\/\//g')
  [ -f "$path" ] || { problem "$name: no $file"; continue; }
  size=$(identify -format '%w %h' "$path")
  w=$(echo "$rect" | cut -d, -f3) h=$(echo "$rect" | cut -d, -f4)
  cell=$(echo "$rest" | sed -n 's/.*TexWidth = \([0-9]*\).*/\1/p')
  if [ -n "$cell" ]; then
    [ "$size" = "$((cell * 4)) $h" ] || problem "$name: $file is $size, not four cells of ${cell}x$h"
  else
    [ "$size" = "$w $h" ] || problem "$name: $file is $size, its place ${w}x$h"
  fi
done < "$installation.skins"
rm -f "$installation.skins"
[ "$skins" -eq 14 ] || problem "$skins skin tables with pictures, expected 14"
for picture in res/Image/img_updatebk.bmp res/Image/Loading.bmp; do
  [ -f "$installation/$picture" ] || problem "the updater's $picture is missing"
done
name=$(iconv -f GBK -t UTF-8 "$installation/local.ini" | sed -n 's/^Name=//p' | tr -d '\r')
[ -x "$installation/$name" ] || problem "local.ini names the hall program '$name', which is not installed"
grep -q '^Address0=' "$installation/update.ini" || problem "update.ini has no update server"
[ "$problems" -eq 0 ] || exit 1

# The lobby in the hall window, no servers: the top bar, the room list waiting for its rooms, the chat pane.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$installation" "$work/app"
"$hallrun" --ticks 400 "$work/app" > "$work/run.log" 2>&1 &
runner=$!
# The engine writes log.txt as it starts; a few frames later the scene is up.
waited=0
until [ -f "$work/app/log.txt" ] && xdotool search --pid "$runner" > /dev/null 2>&1; do
  sleep 0.1
  waited=$((waited + 1))
  [ "$waited" -lt 300 ] && kill -0 "$runner" 2> /dev/null || { cat "$work/run.log"; echo "no hall window" >&2; exit 1; }
done
# Photographed once the chat pane shows (a slow machine or a sanitized build takes longer to draw).
pixel() { convert "$screenshot" -format "%[fx:int(255*p{$1,$2}.r)],%[fx:int(255*p{$1,$2}.g)],%[fx:int(255*p{$1,$2}.b)]" info:; }
tries=0
while :; do
  sleep 0.5
  import -window root "$screenshot"
  [ "$(pixel 400 300)" = 16,35,58 ] && break
  tries=$((tries + 1))
  [ "$tries" -lt 24 ] && kill -0 "$runner" 2> /dev/null || break
done
wait "$runner" || { cat "$work/run.log"; echo "hallrun failed" >&2; exit 1; }
if grep -q 'Lua error' "$work/app/log.txt"; then cat "$work/app/log.txt"; echo "the lobby script fails" >&2; exit 1; fi

check() {
  got=$(pixel "$1" "$2")
  [ "$got" = "$3" ] || { echo "pixel ($1, $2) is $got, expected $3 ($4)" >&2; exit 1; }
}
check 400 300 16,35,58 "the chat pane"
check 620 621 255,255,255 "the chat input line"
colours=$(convert "$screenshot" -crop 1024x724+0+0 -format %k info:)
[ "$colours" -gt 200 ] || { echo "only $colours colours: pictures and text are missing" >&2; exit 1; }
echo "screenshot $screenshot: $colours colours"
