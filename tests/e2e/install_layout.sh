#!/bin/sh
# cmake --install into a fresh prefix: the application folder with the demo installation's programs, packs
# and settings, the tools, a desktop entry that validates and starts the installed hall, and its icon.
# Usage: install_layout.sh BUILD
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > "$prefix.log" 2>&1 || { cat "$prefix.log"; rm -f "$prefix.log"; exit 1; }
rm -f "$prefix.log"
app=$prefix/lib/vxclient
problems=0
problem() { echo "$*" >&2; problems=$((problems + 1)); }
for program in "$app/GameHall" "$app/Update" "$prefix/bin/vxpack" "$prefix/bin/vxserver" "$prefix/bin/vxsign" \
  "$prefix/bin/vxrelease" "$prefix/bin/hallrun"; do
  [ -x "$program" ] || { problem "$program is not an installed program"; continue; }
  "$program" --version | grep -q '(vxclient)' || problem "$program --version does not answer"
done
for file in HttpKernel.so login.vxp local.ini update.ini reg.ini game.ini hall/script/script.vxp hall/script/game.ini \
  res/login/login_bg.bmp res/Image/img_updatebk.bmp; do
  [ -f "$app/$file" ] || problem "the application folder lacks $file"
done
desktop=$prefix/share/applications/vxclient.desktop
if [ -f "$desktop" ]; then
  if command -v desktop-file-validate > /dev/null; then desktop-file-validate "$desktop" || problem "the desktop entry does not validate"; fi
  grep -qx "Exec=\"$app/GameHall\"" "$desktop" || problem "the desktop entry does not start $app/GameHall: $(grep ^Exec "$desktop")"
  grep -qx 'Icon=vxclient' "$desktop" || problem "the desktop entry names another icon"
else
  problem "no desktop entry"
fi
icon=$prefix/share/icons/hicolor/128x128/apps/vxclient.png
[ -f "$icon" ] && [ "$(identify -format '%m %w %h' "$icon")" = "PNG 128 128" ] || problem "no 128x128 PNG icon"
[ "$problems" -eq 0 ]
