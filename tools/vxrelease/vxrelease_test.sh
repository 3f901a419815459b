#!/bin/sh
# The command line of vxrelease: help, version, refusals, and a small installation published with progress.
set -eu
vxrelease=$1
vxsign=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$vxrelease" --help | grep -q 'usage: vxrelease'
"$vxrelease" --version | grep -q 'vxrelease (vxclient)'
if "$vxrelease" --bogus a b --key k 2>/dev/null; then exit 1; fi
if "$vxrelease" a b 2>/dev/null; then exit 1; fi
"$vxsign" keygen "$work/secret" "$work/public" >/dev/null
mkdir -p "$work/app/hall/ui"
printf '[VERSION]\r\nversion=1.0.0\r\n' >"$work/app/hall/ui/game.ini"
printf 'pack' >"$work/app/hall/ui/ui.vxp"
printf '#!/bin/sh\nexit 0\n' >"$work/app/vxhall" && chmod +x "$work/app/vxhall"
"$vxrelease" "$work/app" "$work/out" --key "$work/secret" >"$work/log"
grep -q 'published 2/2 files' "$work/log"
grep -q '1 packs in ver.lua, 1 files in verser.ini' "$work/log"
"$vxsign" verify "$work/out/vxhall.exe" "$(cat "$work/public")" >/dev/null
if "$vxrelease" "$work/missing" "$work/out2" --key "$work/secret" 2>/dev/null; then exit 1; fi
