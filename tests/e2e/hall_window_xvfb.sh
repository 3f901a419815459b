#!/bin/sh
# The hall window on a real X display: a small lobby drawn by scripts (text, filled panels, rotated and tinted
# sprites, GUI elements), run through hallrun, photographed from the root window and checked pixel by pixel;
# its place, caption and icons as the window manager reads them.
# Usage: hall_window_xvfb.sh HALLRUN VXPACK SCREENSHOT.png   (exits 77, skipped, without a display)
# HALL_E2E_PRIVATE_DISPLAY is set by the script itself when it runs on its own Xvfb server.
set -eu
[ -n "${DISPLAY:-}" ] || { echo "no display: skipped"; exit 77; }
# Other tests put their windows on the shared display at the same time: photograph on a private server.
if [ -z "${HALL_E2E_PRIVATE_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  HALL_E2E_PRIVATE_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" sh "$0" "$@"
fi
hallrun=$1
vxpack=$2
screenshot=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src=$work/src
app=$work/app
mkdir -p "$src/script/Hall/Script" "$src/image/Hall/Image" "$app/hall/Script" "$app/hall/Image"

printf 'Hall\\Script\\lobby.lua\r\n' > "$src/script/Hall/Script/GameWnd.ll"
iconv -f UTF-8 -t GBK > "$src/script/Hall/Script/lobby.lua" <<'LUA'
l_GameWnd = {}
local frames, star = 0, nil
local rooms = { '新手房', '高手房', '比赛房' }
function l_GameWnd:lf_InitWindow()
  star = VXEngine.CreateSprite('Hall\\Image\\star.png', 0, 0, 64, 64)
  VXEngine.SetSpriteHotSpot(star, 32, 32)
  VXEngine.CreateButton(40, 620, 180, 56, '快速开始')
  VXEngine.CreateLabel(260, 636, '欢迎来到游戏大厅', 24, 0xFFFFFFFF)
end
function l_GameWnd:lf_FrameUpdate()
  frames = frames + 1
  -- The runner's standard libraries tell the test when there is something to photograph.
  if frames == 10 then print('drawn'); io.stdout:flush() end
  return true
end
function l_GameWnd:lf_BeginRender()
  VXEngine.FillRect(0, 0, 1024, 724, 0xFF1E3A5F)
  VXEngine.FillRect(0, 0, 1024, 84, 0xFF0F2540)
  VXEngine.DrawText('游戏大厅', 40, 20, 40, 0xFFFFD700)
  VXEngine.DrawText('帐号：hallrun', 800, 34, 20, 0xFFCCDDEE)
  for i = 1, #rooms do
    local name, x = rooms[i], nil
    x = 40 + (i - 1) * 320
    VXEngine.FillRect(x, 130, 290, 170, 0xFF2E5A88)
    VXEngine.DrawText(name, x + 20, 150, 28, 0xFFFFFFFF)
    VXEngine.DrawText('在线 ' .. (i * 37) .. ' 人', x + 20, 200, 20, 0xFFB0C4DE)
  end
  for i = 0, 7 do
    VXEngine.SetSpriteColor(star, 0xFF000000 + (255 - i * 20) * 65536 + (200 + i * 6) * 256 + i * 30)
    VXEngine.DrawSprite(star, 100 + i * 115, 420, i * 0.35, 0.6 + i * 0.12, 0)
  end
  return true
end
LUA
# A gold star on magenta, the engine's transparent colour for images without alpha. Drawn without
# antialiasing: edge pixels blended with magenta would no longer be the key colour and show as a pink rim.
convert -size 64x64 xc:magenta +antialias -fill gold -stroke orange \
  -draw 'polygon 32,2 40,24 62,24 44,38 51,60 32,47 13,60 20,38 2,24 24,24' \
  -alpha off "PNG24:$src/image/Hall/Image/star.png"
"$vxpack" create "$app/hall/Script/script.vxp" "$src/script" >/dev/null
"$vxpack" create "$app/hall/Image/image.vxp" "$src/image" >/dev/null
printf '[Name]\nName=游戏大厅\n' | iconv -f UTF-8 -t GBK > "$app/local.ini"

"$hallrun" --stdlib --ticks 150 "$app" > "$work/run.log" 2>&1 &
runner=$!
waited=0
until grep -q drawn "$work/run.log"; do
  sleep 0.1
  waited=$((waited + 1))
  if [ "$waited" -gt 300 ] || ! kill -0 "$runner" 2>/dev/null; then
    cat "$work/run.log"
    echo "the hall window did not draw" >&2
    exit 1
  fi
done
import -window root "$screenshot"
# The window as the window manager sees it: made at the top left corner, its account caption, both icons.
# The runner also owns the window kit's windows (the tray icon, the toolkit's leader): the hall window is the
# one of the hall's size.
window=
for candidate in $(xdotool search --pid "$runner"); do
  if xwininfo -id "$candidate" | grep -q '^ *Width: 1024$'; then window=$candidate; fi
done
[ -n "$window" ] || { echo "the hall window is not on the display" >&2; exit 1; }
placed=$(xwininfo -id "$window" | sed -n 's/^ *Absolute upper-left [XY]: *//p' | tr '\n' ' ')
[ "$placed" = "0 0 " ] || { echo "the hall window is at $placed, expected 0 0" >&2; exit 1; }
# xprop writes text beyond ASCII as octal escapes unless the locale is a UTF-8 one.
caption=$(LC_ALL=C.UTF-8 xprop -id "$window" _NET_WM_NAME)
case "$caption" in
  *'"游戏平台，帐号：hallrun"') ;;
  *) printf "the hall window's caption is %s\n" "$caption" >&2; exit 1 ;;
esac
icons=$(xprop -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
[ "$icons" = "Icon (16 x 16) Icon (32 x 32) " ] || { echo "the hall window's icons: $icons" >&2; exit 1; }
status=0
wait "$runner" || status=$?
cat "$work/run.log"
[ "$status" -eq 0 ] || { echo "hallrun ended with $status" >&2; exit 1; }

pixel() { convert "$screenshot" -format "%[fx:int(255*p{$1,$2}.r)],%[fx:int(255*p{$1,$2}.g)],%[fx:int(255*p{$1,$2}.b)]" info:; }
check() {
  got=$(pixel "$1" "$2")
  [ "$got" = "$3" ] || { echo "pixel ($1, $2) is $got, expected $3 ($4)" >&2; exit 1; }
}
check 5 400 30,58,95 "the lobby background"
check 5 5 15,37,64 "the title bar"
check 60 140 46,90,136 "a room panel"
colours=$(convert "$screenshot" -crop 1024x724+0+0 -format %k info:)
[ "$colours" -gt 50 ] || { echo "only $colours colours: text and sprites are missing" >&2; exit 1; }
echo "screenshot $screenshot: $colours colours"
