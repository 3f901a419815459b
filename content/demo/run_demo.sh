#!/bin/bash
# The whole chain on the demo installation, as ./run demo runs it after the build:
#   1. vxserver on free loopback ports, with the demo accounts
#   2. the installation assembled for those ports, published as a release signed with the demo key
#   3. lighttpd serving the release on a free loopback port
#   4. an empty client folder (the updater, its library, its pictures and settings) and `Update -a` in it,
#      which fetches the installation and starts the hall, whose login dialog shows
#   5. with a person: they log in and use the lobby; closing the hall stops everything started here.
#      With --auto (no display: under Xvfb): log in with xdotool, chat, a few seconds in the lobby,
#      screenshots of every window into BUILD/demo/screenshots, quit, and exit 0 only if every step was seen.
# usage: run_demo.sh BUILD [--auto]
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:?usage: run_demo.sh BUILD [--auto]}" && pwd)
auto=${2:-}
run=$build/demo/run
shots=$build/demo/screenshots
account=demo password=demo123

vxserver=$build/tools/vxserver/vxserver
vxpack=$build/tools/vxpack/vxpack
vxdemoart=$build/tools/demoart/vxdemoart
hall=$build/hall/app/hall
vxrelease=$build/tools/vxrelease/vxrelease
update=$build/demo/programs/Update
httpkernel=$build/update/HttpKernel.so
secret=$build/demo/key/publisher.secret

started=()
stop_all() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null; done
  started=()
}
trap stop_all EXIT
say() { echo "== $*"; }
fail() {
  echo "demo: $*" >&2
  exit 1
}

# The pieces of the chain this build has; the missing ones are named, and the chain stops before them.
missing=()
for piece in "$vxserver" "$vxpack" "$vxdemoart" "$hall" "$vxrelease" "$update" "$httpkernel" "$secret"; do
  [ -e "$piece" ] || missing+=("${piece#"$build"/}")
done
command -v lighttpd > /dev/null || missing+=(lighttpd)
[ ${#missing[@]} -eq 0 ] || fail "this build lacks: ${missing[*]}"

rm -rf "$run"
mkdir -p "$run" "$shots"

# A loopback port nothing listens on (the caller retries when another program takes it first).
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null || { echo "$port"; return; }
  done
}

# The process running the program file, found by its executable, not by a name.
pid_of_program() {
  local entry
  for entry in /proc/[0-9]*; do
    [ "$(readlink "$entry/exe" 2> /dev/null)" = "$1" ] && { basename "$entry"; return 0; }
  done
  return 1
}

# Waits up to $1 seconds for the command to succeed.
wait_for() {
  local seconds=$1
  shift
  local tries=$((seconds * 10))
  until "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

say "1. vxserver on loopback with the demo accounts"
data=$run/server-data
"$vxserver" accounts add "$account" "$password" 演示玩家 --money 8888 --data "$data" > /dev/null || fail "no demo account"
"$vxserver" accounts add demo2 demo123 第二位玩家 --money 500 --data "$data" > /dev/null || fail "no second account"
"$vxserver" --data "$data" --login-port 0 --register-port 0 --hall-port 0 --picture-port 0 \
  --ports-file "$run/ports" > "$run/vxserver.log" 2>&1 &
started+=($!)
wait_for 10 test -s "$run/ports" || fail "vxserver did not start: $(cat "$run/vxserver.log")"
login_port=$(sed -n 's/^login=//p' "$run/ports")
register_port=$(sed -n 's/^register=//p' "$run/ports")

say "2. the installation for these ports, released with the demo key"
web_port=$(free_port)
sh "$here/assemble.sh" --out "$run/installation" --server-data "$data" --vxpack "$vxpack" --vxdemoart "$vxdemoart" \
  --hall "$hall" --update "$update" --httpkernel "$httpkernel" --login "127.0.0.1:$login_port" \
  --register-port "$register_port" --update-address "127.0.0.1:$web_port" || fail "the installation"
"$vxrelease" "$run/installation" "$run/www" --key "$secret" || fail "the release"
cp "$here"/web/*.html "$run/www/"

say "3. lighttpd serving the release on 127.0.0.1:$web_port"
for attempt in 1 2 3 4 5; do
  cat > "$run/lighttpd.conf" << EOF
server.document-root = "$run/www"
server.bind = "127.0.0.1"
server.port = $web_port
server.errorlog = "$run/lighttpd.log"
index-file.names = ("index.html")
mimetype.assign = (".html" => "text/html; charset=utf-8", "" => "application/octet-stream")
EOF
  lighttpd -D -f "$run/lighttpd.conf" &
  web_pid=$!
  if wait_for 5 curl --noproxy "*" -sf -o /dev/null "http://127.0.0.1:$web_port/ver.lua"; then
    started+=("$web_pid")
    break
  fi
  kill "$web_pid" 2> /dev/null
  wait "$web_pid" 2> /dev/null
  [ "$attempt" -lt 5 ] || fail "lighttpd does not serve: $(cat "$run/lighttpd.log" 2> /dev/null)"
  web_port=$(free_port)
  sed -i "s/127.0.0.1:[0-9]*/127.0.0.1:$web_port/" "$run/installation/update.ini"
done

say "4. an empty client folder and Update -a"
client=$run/client
mkdir -p "$client/res"
cp -r "$run/installation/res/Image" "$client/res/"
cp "$run/installation/Update" "$run/installation/$(basename "$httpkernel")" "$run/installation/local.ini" \
  "$run/installation/update.ini" "$client/"
hall_program=$client/$(iconv -f GBK -t UTF-8 "$client/local.ini" | sed -n 's/^Name=//p' | tr -d '\r')
(cd "$client" && exec ./Update -a) > "$run/update.out" 2>&1 &
updater_pid=$!
started+=("$updater_pid")

shot() { import -window root "$shots/$1.png" && echo "   screenshot $shots/$1.png"; }
hall_pid=
hall_started() { hall_pid=$(pid_of_program "$hall_program"); }
# The hall made its application object (which creates net.txt) but is no longer running.
wait_for_hall() {
  wait_for 300 bash -c "$(declare -f pid_of_program); pid_of_program '$hall_program' > /dev/null || [ -e '$client/net.txt' ]" ||
    fail "the updater did not start the hall (see $run/update.out and $client/update.log)"
  wait_for 5 hall_started ||
    fail "the hall started and ended without a login dialog (this build has none?): $(cat "$run/update.out")"
}

if [ "$auto" != --auto ]; then
  wait_for_hall
  say "5. the login dialog is up: log in as $account / $password (more accounts: $vxserver accounts add NAME PASSWORD NICKNAME --data $data)"
  while kill -0 "$hall_pid" 2> /dev/null || hall_started; do sleep 1; done
  say "the hall has ended: stopping vxserver and lighttpd"
  exit 0
fi

seen=()
step_seen() {
  seen+=("$1")
  echo "   seen: $1"
}

# The updater's window, photographed while it works if it is still there.
if wait_for 20 bash -c "xdotool search --onlyvisible --pid $updater_pid > /dev/null 2>&1"; then
  sleep 0.5
  shot updater && step_seen "updater window"
fi
wait_for_hall
step_seen "update done, hall started"
for file in login.vxp hall/script/script.vxp hall/image/image.vxp res/login/login_bg.bmp; do
  [ -e "$client/$file" ] || fail "the update did not install $file"
done

dialog=
find_window() {  # find_window PID WIDTH: the visible window of that width
  local candidate
  for candidate in $(xdotool search --onlyvisible --pid "$1" 2> /dev/null); do
    if xwininfo -id "$candidate" | grep -q "^ *Width: $2\$"; then
      echo "$candidate"
      return 0
    fi
  done
  return 1
}
login_shown() { dialog=$(find_window "$hall_pid" 550); }
wait_for 30 login_shown || fail "no login dialog"
sleep 0.5
shot login && step_seen "login dialog"

# The skin's places (Login.luac): the account box, the password box and the Login button.
xdotool mousemove --window "$dialog" 260 202 click 1 type --delay 30 "$account"
xdotool mousemove --window "$dialog" 260 237 click 1 type --delay 30 "$password"
xdotool mousemove --window "$dialog" 202 305 click 1
wait_for 20 grep -q "accepted" "$run/vxserver.log" || fail "no login seen by vxserver"
step_seen "login accepted"

lobby=
lobby_shown() { lobby=$(find_window "$hall_pid" 1024); }
wait_for 30 lobby_shown || fail "no hall window"
wait_for 20 grep -q "room list" "$run/vxserver.log" || fail "the lobby did not ask for the rooms"
step_seen "lobby with its rooms"
sleep 1
shot lobby

# Chat: the input line, a Chinese message, Return.
xdotool mousemove --window "$lobby" 620 621 click 1
xdotool type --delay 40 "大家好，我是演示玩家"
xdotool key Return
wait_for 10 grep -q "chat" "$run/vxserver.log" || fail "no chat message reached vxserver"
step_seen "chat message"
sleep 3
shot lobby_chat

# Quit through the lobby's button; the hall ends and with it the demo.
xdotool mousemove --window "$lobby" 944 48 click 1
if ! wait_for 15 bash -c "! kill -0 $hall_pid 2> /dev/null"; then
  kill "$hall_pid" 2> /dev/null
  fail "the hall did not end on its quit button"
fi
step_seen "hall ended"
stop_all
echo "demo: every step seen: ${seen[*]}"
