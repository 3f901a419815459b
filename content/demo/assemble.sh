#!/bin/sh
# Lays out the demo installation: settings files and scripts in the ANSI code page (GBK), login.vxp with the
# skins' scripts and the lists, the eight hall packs each with its game.ini, the generated art and sounds, the
# programs under the names the installation gives them, and vxserver's data folder (rooms, head pictures).
#
# usage: assemble.sh OPTIONS
#   --out DIR                 the installation to make (emptied first)
#   --server-data DIR         vxserver's data folder to fill with the demo's rooms and pictures (optional)
#   --vxpack PROGRAM --vxdemoart PROGRAM
#   --hall PROGRAM [--update PROGRAM --httpkernel LIBRARY]   the programs to install (the updater if built)
#   --login HOST:PORT         the login server DX1 of server.luac (default 127.0.0.1:16100)
#   --register-port N         update.ini [REG] PORT (default 16101)
#   --update-address HOST:PORT  update.ini [ServerDX] Address0, the update server (default 127.0.0.1:8080)
#   --version TEXT            the version of the installation and of every pack (default 1.0.0)
#   --pack-note TEXT          a line put into every pack, so that two releases' packs differ (optional)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out= server_data= vxpack= vxdemoart= hall= update= httpkernel=
login=127.0.0.1:16100 register_port=16101 update_address=127.0.0.1:8080 version=1.0.0 note=
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || { echo "assemble.sh: $1 needs a value" >&2; exit 2; }
  case $1 in
    --out) out=$2 ;;
    --server-data) server_data=$2 ;;
    --vxpack) vxpack=$2 ;;
    --vxdemoart) vxdemoart=$2 ;;
    --hall) hall=$2 ;;
    --update) update=$2 ;;
    --httpkernel) httpkernel=$2 ;;
    --login) login=$2 ;;
    --register-port) register_port=$2 ;;
    --update-address) update_address=$2 ;;
    --version) version=$2 ;;
    --pack-note) note=$2 ;;
    *) echo "assemble.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
[ -n "$out" ] && [ -n "$vxpack" ] && [ -n "$vxdemoart" ] && [ -n "$hall" ] ||
  { echo "assemble.sh: --out, --vxpack, --vxdemoart and --hall are needed" >&2; exit 2; }

web="http://$update_address"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$out"
mkdir -p "$out"

# UTF-8 sources become GBK text with the installation's values filled in.
fill() {
  sed -e "s|@VX_DEMO_LOGIN_ADDRESS@|$login|g" -e "s|@VX_DEMO_REGISTER_PORT@|$register_port|g" \
    -e "s|@VX_DEMO_UPDATE_ADDRESS@|$update_address|g" -e "s|@VX_DEMO_WEB@|$web|g" \
    -e "s|@VX_DEMO_VERSION@|$version|g" "$1" | iconv -f UTF-8 -t GBK > "$2"
}
gbk_tree() {
  (cd "$1" && find . -type f) | while read -r file; do
    mkdir -p "$(dirname "$2/$file")"
    case $file in
      *.lua | *.ll | *.txt) fill "$1/$file" "$2/$file" ;;
      *) cp "$1/$file" "$2/$file" ;;
    esac
  done
}
pack() {  # pack FOLDER ENTRYROOT: FOLDER/<last part>.vxp from the tree at $work/packs/ENTRYROOT
  mkdir -p "$out/$1"
  "$vxpack" create "$out/$1/$(basename "$1").vxp" "$work/packs/$2" > /dev/null
  printf '[VERSION]\r\nversion=%s\r\ngame=%s\r\n' "$version" "$(echo "$1" | tr / _)" > "$out/$1/game.ini"
}

"$vxdemoart" "$work/art"

# login.vxp: the dialogs' skins and the lists.
mkdir -p "$work/packs/login"
for script in Login reg msgRes ProvinceList CharList; do fill "$here/packs/login/$script.lua" "$work/packs/login/$script.lua"; done
fill "$here/packs/login/server.lua.in" "$work/packs/login/server.lua"
"$vxpack" create "$out/login.vxp" "$work/packs/login" > /dev/null

# The hall packs, by the folders the updater fetches them into.
gbk_tree "$here/packs/hall_script" "$work/packs/hall_script"
mkdir -p "$work/packs/hall_image/Hall/Image" "$work/packs/hall_sound/Hall/Sound"
cp "$work/art/hall/Image/"* "$work/packs/hall_image/Hall/Image/"
cp "$work/art/sound/"* "$work/packs/hall_sound/Hall/Sound/"
for extra in hall_ui:Hall/UI hall_prop:Hall/Prop game_script:Game/Script game_image:Game/Image game_ui:Game/UI; do
  mkdir -p "$work/packs/${extra%%:*}/${extra#*:}"
done
for tree in "$work"/packs/hall_* "$work"/packs/game_*; do
  entry=$(cd "$tree" && find . -mindepth 1 -maxdepth 2 -type d | sort | tail -n 1)
  printf '%s %s\r\n%s\r\n' "$(basename "$tree")" "$version" "$note" | iconv -f UTF-8 -t GBK > "$tree/$entry/version.txt"
done
for folder in hall/script hall/image hall/ui hall/sound hall/prop game/script game/image game/ui; do
  pack "$folder" "$(echo "$folder" | tr / _)"
done

# Loose files: the dialogs' and the updater's skins, the sounds the music table plays from the disk, settings.
cp -r "$work/art/res" "$out/res"
mkdir -p "$out/res/icon"
cp "$work/art/icon/vxclient.png" "$out/res/icon/"
cp "$work/art/sound/"* "$out/hall/sound/"
for ini in local update reg game; do fill "$here/settings/$ini.ini.in" "$out/$ini.ini"; done

# Programs: the hall under the name local.ini gives it, the updater and its download library.
install -m 755 "$hall" "$out/$(iconv -f GBK -t UTF-8 "$out/local.ini" | sed -n 's/^Name=\(.*\)\r\{0,1\}$/\1/p')"
if [ -n "$update" ]; then
  install -m 755 "$update" "$out/Update"
  install -m 644 "$httpkernel" "$out/$(basename "$httpkernel")"
fi

if [ -n "$server_data" ]; then
  mkdir -p "$server_data/pictures"
  cp "$here/server/rooms.txt" "$server_data/rooms.txt"
  cp "$work/art/pictures/"* "$server_data/pictures/"
fi
echo "assembled $out (version $version, login server $login)"
