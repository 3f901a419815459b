#!/bin/sh
# Key pair, signature, verification and a tampered copy through the command line, in a folder of its own.
set -eu
vxsign=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$vxsign" keygen secret.key public.hex >/dev/null
printf 'program bytes' >Update
"$vxsign" sign Update secret.key
"$vxsign" verify Update "$(cat public.hex)" >/dev/null
cp Update Tampered
printf 'x' >>Tampered
if "$vxsign" verify Tampered "$(cat public.hex)" >/dev/null; then exit 1; fi
if "$vxsign" verify Update "" >/dev/null; then exit 1; fi
if "$vxsign" sign >/dev/null 2>&1; then exit 1; fi
"$vxsign" sign Update secret.key
"$vxsign" verify Update "$(cat public.hex)" >/dev/null
if "$vxsign" keygen secret.key other.hex >/dev/null 2>&1; then exit 1; fi
"$vxsign" verify Update "$(cat public.hex)" >/dev/null
