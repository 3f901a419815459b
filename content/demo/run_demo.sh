#!/bin/bash
# The whole chain on the demo installation, as ./run demo runs it after the build:
#   1. vxserver on free loopback ports, with the demo accounts
#   2. lighttpd on a free loopback port, for the release
#   3. the installation assembled for those ports, published there as a release signed with the demo key
#   4. an empty client folder (the updater, its library, its pictures and settings) and `Update -a` in it,
#      which fetches the installation and starts the hall, whose login dialog shows
#   5. with a person: they log in and use the lobby; closing the hall stops everything started here.
#      With --auto (no display: under Xvfb): log in with xdotool, chat, a few seconds in the lobby,
#      screenshots of every window into BUILD/demo/screenshots, quit, and exit 0 only if every step was seen.
#      --e2e does what --auto does and more (tests/e2e): a second player chatting in Chinese with the first
#      from a second client folder, the head picture, the hall's tray icon under a system tray (trayer) that
#      shows the hidden hall window, opens the home page and returns to the login dialog, then a second release
#      with a changed pack and a new updater that the next start installs before it reaches the lobby again,
#      whose 换帐号 returns to the login dialog. Without a login dialog in the build, --e2e exits 77 (skipped);
#      so it does, run by another user than root, once the first player is in the lobby (the second player needs
#      a user of its own).
#      With either, pages the hall opens go to a stand-in URL opener that writes the address down.
# VX_DEMO_RUN, VX_DEMO_SCREENSHOTS and VX_DEMO_KEY (the publisher's secret key) put the run elsewhere (tests).
# usage: run_demo.sh BUILD [--auto | --e2e]
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:?usage: run_demo.sh BUILD [--auto | --e2e]}" && pwd)
mode=${2:-}
run=${VX_DEMO_RUN:-$build/demo/run}           # the run's folders and logs, made afresh
shots=${VX_DEMO_SCREENSHOTS:-$build/demo/screenshots}
account=demo password=demo123

vxserver=$build/tools/vxserver/vxserver
vxpack=$build/tools/vxpack/vxpack
vxdemoart=$build/tools/demoart/vxdemoart
hall=$build/hall/app/hall
vxrelease=$build/tools/vxrelease/vxrelease
update=$build/demo/programs/Update
httpkernel=$build/update/HttpKernel.so
secret=${VX_DEMO_KEY:-$build/demo/key/publisher.secret}  # the demo publisher's secret key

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
# shellcheck source=person.sh
source "$here/person.sh"

# The pieces of the chain this build has; the missing ones are named, and the chain stops before them.
missing=()
for piece in "$vxserver" "$vxpack" "$vxdemoart" "$hall" "$vxrelease" "$update" "$httpkernel" "$secret"; do
  [ -e "$piece" ] || missing+=("${piece#"$build"/}")
done
command -v lighttpd > /dev/null || missing+=(lighttpd)
[ "$mode" != --e2e ] || command -v trayer > /dev/null || missing+=(trayer)
[ ${#missing[@]} -eq 0 ] || fail "this build lacks: ${missing[*]}"

# Run by root with players (as_player below), each player must reach its client folder below $run: where the
# build folder is closed to other users (a clone in /root), the run's folders are made in the temporary folder,
# which the run's folder links to, and are named by their own path from there on.
players_reach() {
  setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$1" 2> /dev/null
}
if [ -L "$run" ]; then
  case $(readlink "$run") in */vxdemo.*) rm -rf "$(readlink "$run")" ;; esac
fi
rm -rf "$run"
mkdir -p "$(dirname "$run")" "$shots"
if [ "$(id -u)" -eq 0 ] && [ -n "$mode" ] && ! players_reach "$(dirname "$run")"; then
  open_run=$(mktemp -d "${TMPDIR:-/tmp}/vxdemo.XXXXXX") && chmod 755 "$open_run" && ln -s "$open_run" "$run" ||
    fail "no run folder that the players reach"
  run=$open_run
  players_reach "$run" || fail "the players cannot reach $run"
else
  mkdir -p "$run"
fi
rm -f "$shots"/*.png

# A loopback port nothing listens on (the caller retries when another program takes it first).
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 12000))  # below the ports the system hands out on its own
    (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null || { echo "$port"; return; }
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

say "2. lighttpd for the release on a free loopback port"
# Started before the release is made, so that the address the release publishes is the one served. The
# server counts as started only once its own log says so while it runs: another program may hold the port
# chosen (and even answer there), and lighttpd then ends with "can't bind".
mkdir -p "$run/www"
lighttpd_serves() { kill -0 "$web_pid" 2> /dev/null && grep -q "server started" "$run/lighttpd.log" 2> /dev/null; }
for attempt in 1 2 3 4 5; do
  web_port=$(free_port)
  rm -f "$run/lighttpd.log"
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
  if wait_for 5 lighttpd_serves; then
    started+=("$web_pid")
    break
  fi
  kill "$web_pid" 2> /dev/null
  wait "$web_pid" 2> /dev/null
  [ "$attempt" -lt 5 ] || fail "lighttpd does not serve: $(cat "$run/lighttpd.log" 2> /dev/null)"
done
echo "   serving $run/www on 127.0.0.1:$web_port"

say "3. the installation for these ports, released with the demo key"
sh "$here/assemble.sh" --out "$run/installation" --server-data "$data" --vxpack "$vxpack" --vxdemoart "$vxdemoart" \
  --hall "$hall" --update "$update" --httpkernel "$httpkernel" --login "127.0.0.1:$login_port" \
  --register-port "$register_port" --update-address "127.0.0.1:$web_port" || fail "the installation"
"$vxrelease" "$run/installation" "$run/www" --key "$secret" || fail "the release"
cp "$here"/web/*.html "$run/www/"
curl --noproxy "*" -sf -o /dev/null "http://127.0.0.1:$web_port/ver.lua" || fail "lighttpd does not serve the release"

say "4. an empty client folder and Update -a"
if [ -n "$mode" ]; then
  # No page the hall opens leaves the machine: its URL opener is a stand-in that writes down the address.
  mkdir -p "$run/opener"
  cat > "$run/opener/xdg-open" << EOF
#!/bin/sh
printf '%s\n' "\$*" >> '$run/opened-pages'
EOF
  chmod 755 "$run/opener" "$run/opener/xdg-open"
  : > "$run/opened-pages" && chmod 666 "$run/opened-pages"
  export PATH="$run/opener:$PATH"
fi
if [ "$mode" = --e2e ]; then
  # A desktop's notification area: an XEmbed system tray along the bottom of the screen.
  trayer --edge bottom --align right --widthtype request --height 32 --SetDockType false \
    --SetPartialStrut false > "$run/trayer.log" 2>&1 &
  started+=($!)
fi
client=$run/client
mkdir -p "$client/res"
cp -r "$run/installation/res/Image" "$client/res/"
cp "$run/installation/Update" "$run/installation/$(basename "$httpkernel")" "$run/installation/local.ini" \
  "$run/installation/update.ini" "$client/"
hall_program=$client/$(iconv -f GBK -t UTF-8 "$client/local.ini" | sed -n 's/^Name=//p' | tr -d '\r')
# as_player DIR UID COMMAND...: runs a client's program in DIR. Run by root under Xvfb, each client gets a user
# of its own: no game program runs as root, and the hall's one-instance-per-user guard keeps two clients (and
# halls of other tests on the machine: the users are ones that run no hall yet) apart.
if [ "$(id -u)" -eq 0 ] && [ -n "$mode" ]; then player=$(unused_uid 65533); else player=$(id -u); fi
as_player() {
  local dir=$1 uid=$2
  shift 2
  cd "$dir" || exit 1
  if [ "$(id -u)" -ne 0 ] || [ -z "$mode" ]; then exec "$@"; fi
  [ -n "${XAUTHORITY:-}" ] && cp "$XAUTHORITY" "$dir/.Xauthority"
  chown -R "$uid:$uid" "$dir"
  exec setpriv --reuid="$uid" --regid="$uid" --clear-groups env HOME="$dir" XAUTHORITY="$dir/.Xauthority" "$@"
}
(as_player "$client" "$player" ./Update -a) > "$run/update.out" 2>&1 &
updater_pid=$!
started+=("$updater_pid")

shot() { import -window root "$shots/$1.png" && echo "   screenshot $shots/$1.png"; }
hall_pid=
hall_started() { hall_pid=$(pid_of_hall "$hall_program"); }
# A hall of another run on this machine holds the one-instance guard of the same user: the test is skipped
# (exit 77); any other end of the hall before its login dialog is a failure.
skip_if_another_hall() {
  [ "$mode" = --e2e ] && grep -q "another hall runs for this user" "$@" 2> /dev/null &&
    { echo "another hall runs for this user on this machine: skipped"; exit 77; }
  return 0
}
# The hall made its application object (which creates net.txt) but is no longer running.
wait_for_hall() {
  wait_for 300 bash -c "$(declare -f pid_of_program pid_of_hall); pid_of_hall '$hall_program' > /dev/null ||
    { [ -e '$client/net.txt' ] && ! pid_of_program '$client/Update' > /dev/null; }" ||
    fail "the updater did not start the hall (see $run/update.out and $client/update.log)"
  if ! wait_for 5 hall_started; then
    skip_if_another_hall "$run/update.out"
    ! grep -q "another hall runs for this user" "$run/update.out" ||
      fail "another hall runs for user $player (a user runs one hall at a time): close it and start the demo again"
    fail "the hall started and ended without a login dialog (this build has none?): $(cat "$run/update.out")"
  fi
}

if [ -z "$mode" ]; then
  wait_for_hall
  say "5. the login dialog is up: log in as $account / $password (more accounts: $vxserver accounts add NAME PASSWORD NICKNAME --data $data)"
  while kill -0 "$hall_pid" 2> /dev/null || hall_started; do sleep 1; done
  say "the hall has ended: stopping vxserver and lighttpd"
  exit 0
fi

seen=()
step_seen() {
  seen+=("$1")
  echo "   seen at ${SECONDS}s: $1"
}
# Raised first: both hall windows open at the screen's corner, and an X server without a window manager keeps
# no pixels of a covered window.
window_shot() {
  xdotool windowraise "$1"
  sleep 0.7
  import -window "$1" "$shots/$2.png" && echo "   screenshot $shots/$2.png"
}
logged() { grep -c -- "$1" "$run/vxserver.log"; }

# log_in PID ACCOUNT PASSWORD SHOT: types into the login dialog of the hall process at the skin's places (the
# account box, the password box, the Login button of Login.luac) and waits for its hall window; sets $lobby.
log_in() {
  local pid=$1 name=$2 secret=$3 dialog= accepted
  accepted=$(logged "login request $name: accepted")
  wait_for 90 bash -c "$(declare -f find_window); find_window $pid 550 > /dev/null || ! kill -0 $pid 2> /dev/null"
  if ! kill -0 "$pid" 2> /dev/null; then
    skip_if_another_hall "$run"/*.out
    fail "the hall ended without a login dialog (this build has none?): $(cat "$run/update.out")"
  fi
  wait_for 10 bash -c "$(declare -f find_window); find_window $pid 550 > /dev/null" ||
    { shot "$4_failed"; fail "no login dialog"; }
  dialog=$(find_window "$pid" 550)
  sleep 0.5
  window_shot "$dialog" "$4" && step_seen "login dialog ($4)"
  type_login "$dialog" "$name" "$secret"
  if ! wait_for 20 bash -c "[ \$(grep -c -- 'login request $name: accepted' '$run/vxserver.log') -gt $accepted ]"; then
    shot "$4_failed"
    fail "vxserver saw no accepted login of $name"
  fi
  step_seen "login of $name accepted"
  wait_for 60 bash -c "$(declare -f find_window); find_window $pid 1024 > /dev/null" || fail "no hall window for $name"
  lobby=$(find_window "$pid" 1024)
}

# back_at_login SHOT: the hall of $hall_pid leaves its lobby and starts itself again with -n, whose login
# dialog shows; photographed into SHOT.
back_at_login() {
  wait_for 15 bash -c "! kill -0 $hall_pid 2> /dev/null" || fail "the hall did not leave the lobby"
  wait_for 20 hall_started || fail "the hall did not come back with its login dialog"
  wait_for 30 find_window "$hall_pid" 550 > /dev/null || fail "no login dialog after the lobby"
  sleep 0.5
  window_shot "$(find_window "$hall_pid" 550)" "$1"
}

# The login dialog's Close ends the hall.
close_login_dialog() {
  xdotool mousemove --window "$(find_window "$hall_pid" 550)" 528 19 click 1
  wait_for 15 bash -c "! kill -0 $hall_pid 2> /dev/null" || fail "the login dialog's Close did not end the hall"
  step_seen "hall closed from its login dialog"
}

# The tray menu in the screenshot: its area mostly the menu's white, with the dark strokes of its commands.
tray_menu_shown() {
  local histogram white dark
  histogram=$(convert "$1" -crop "$tray_menu_area" +repage -colorspace gray -threshold 50% -format %c histogram:info:-)
  white=$(sed -n 's/^ *\([0-9]*\):.*#FFFFFF.*/\1/p' <<< "$histogram")
  dark=$(sed -n 's/^ *\([0-9]*\):.*#000000.*/\1/p' <<< "$histogram")
  [ "${white:-0}" -gt $((${dark:-0} * 4)) ] && [ "${dark:-0}" -gt 300 ]
}

# chat WINDOW TEXT: the lobby's input line, the text, Return; waits for vxserver to pass it on.
chat() {
  local before
  before=$(logged "chat: ")
  xdotool windowfocus --sync "$1"
  xdotool mousemove --window "$1" 620 621 click 1
  xdotool type --delay 250 "$2" || fail "xdotool could not type the chat message"
  xdotool key Return
  wait_for 10 bash -c "[ \$(grep -c 'chat: ' '$run/vxserver.log') -gt $before ]" || fail "no chat message reached vxserver"
}

# colour_shown SHOT AREA COLOUR COUNT: more than COUNT pixels of the colour in that area (WxH+X+Y) of the
# screenshot, the text's smoothing allowed for.
colour_shown() {
  local count
  count=$(convert "$shots/$1.png" -crop "$2" +repage -fuzz 8% -fill '#FF0000' -opaque "$3" \
    -format %c histogram:info:- | sed -n 's/^ *\([0-9]*\):.*#FF0000.*/\1/p')
  [ "${count:-0}" -gt "$4" ]
}
# In the lobby's chat pane, a line of another player (#9FD3FF) and one of the player's own (gold, #FFE08A;
# the notes are grey); in its room pane, the rows of the rooms.
others_chat_shown() { colour_shown "$1" 604x432+390+150 '#9FD3FF' 30; }
own_chat_shown() { colour_shown "$1" 604x432+390+150 '#FFE08A' 30; }
rooms_shown() { colour_shown "$1" 330x432+30+150 '#1F446C' 60000; }
# photograph_until WINDOW SHOT CONDITION: photographs the window until the condition holds of the picture.
photograph_until() {
  wait_for 15 bash -c "$(declare -f window_shot colour_shown others_chat_shown own_chat_shown rooms_shown)
    shots='$shots'; window_shot $1 $2 > /dev/null && $3 $2" && echo "   screenshot $shots/$2.png"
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

log_in "$hall_pid" "$account" "$password" login
wait_for 20 grep -q "room list request" "$run/vxserver.log" || fail "the lobby did not ask for the rooms"
photograph_until "$lobby" lobby rooms_shown || fail "the lobby shows no rooms"
step_seen "lobby with its rooms"
chat "$lobby" "大家好，我是演示玩家"
step_seen "chat message"
photograph_until "$lobby" lobby_chat own_chat_shown || fail "the lobby does not show the player's message"

if [ "$mode" = --e2e ]; then
  # The head picture came through the picture connection and is shown.
  head=$(ls "$client/DownLoad/Head/" 2> /dev/null | head -n 1)
  [ -n "$head" ] && grep -q "picture request $head" "$run/vxserver.log" || fail "no head picture downloaded"
  step_seen "head picture $head"

  # A second player in a second client folder, under another user (one hall per user and display), which only
  # root can give it.
  if [ "$(id -u)" -ne 0 ]; then
    echo "the second player needs a user of its own, which only root can give: the rest is skipped"
    exit 77
  fi
  client2=$run/client2
  cp -r "$client" "$client2"
  rm -f "$client2/config.db" "$client2/info.db" "$client2/log.txt"
  (as_player "$client2" "$(unused_uid $((player - 1)))" ./GameHall -n) > "$run/hall2.out" 2>&1 &
  started+=($!)
  wait_for 20 bash -c "$(declare -f pid_of_program pid_of_hall); pid_of_hall '$client2/GameHall' > /dev/null" ||
    fail "the second client did not start: $(cat "$run/hall2.out")"
  hall2_pid=$(pid_of_hall "$client2/GameHall")
  lobby1=$lobby
  log_in "$hall2_pid" demo2 demo123 login_second
  lobby2=$lobby
  lobby=$lobby1
  photograph_until "$lobby2" lobby_second_rooms rooms_shown || fail "the second lobby shows no rooms"
  chat "$lobby2" "你好，演示玩家！我是第二位玩家"
  photograph_until "$lobby" lobby_from_second others_chat_shown ||
    fail "the first client does not show the second player's message"
  step_seen "the second player's Chinese message shown by the first client"
  chat "$lobby" "欢迎你，第二位玩家"
  photograph_until "$lobby2" lobby_second others_chat_shown ||
    fail "the second client does not show the first player's message"
  step_seen "the answer shown by the second client"
  xdotool mousemove --window "$lobby2" 944 48 click 1
  wait_for 15 bash -c "! kill -0 $hall2_pid 2> /dev/null" || fail "the second hall did not end on its quit button"

  # The tray icon: a click and a double click show the hidden hall window again, and so does 还原游戏; the
  # window draws its lobby again.
  for clicks in 1 2 menu; do
    xdotool windowunmap --sync "$lobby"
    if [ "$clicks" = menu ]; then tray_choose "$hall_pid" restore; else tray_click "$hall_pid" 1 "$clicks"; fi
    wait_for 10 window_viewable "$lobby" || fail "the hall window did not come back on the tray's $clicks"
    photograph_until "$lobby" lobby_shown_by_tray rooms_shown || fail "the hall window came back empty ($clicks)"
  done
  step_seen "the hidden hall window shown again by the tray: a click, a double click, 还原游戏"
  # 官网首页 opens local.ini's home page with the desktop's URL opener.
  home=$(iconv -f GBK -t UTF-8 "$client/local.ini" | sed -n 's/^home=//p' | tr -d '\r')
  tray_choose "$hall_pid" home "$shots/tray_menu.png"
  tray_menu_shown "$shots/tray_menu.png" || fail "the screenshot shows no tray menu"
  wait_for 10 grep -qxF "$home" "$run/opened-pages" || fail "the tray's 官网首页 did not open $home"
  curl --noproxy "*" -sf "$home" | cmp -s - "$here/web/home.html" || fail "$home is not the demo's home page"
  step_seen "the tray menu; its 官网首页 opened $home"
  # 返回登陆: the hall leaves the lobby, closes its connections and starts itself again with the dialog.
  closed=$(logged "^hall .* closed by the client")
  tray_choose "$hall_pid" login
  back_at_login login_again
  wait_for 10 bash -c "[ \$(grep -c '^hall .* closed by the client' '$run/vxserver.log') -gt $closed ]" ||
    fail "the hall's connection to the hall server was not closed"
  step_seen "back at the login dialog through the tray"
  close_login_dialog

  say "6. a second release: a changed pack and a new updater"
  # An updater is only replaced together with its library: the second edition of the library is the same one
  # with a note appended (nothing reads an ELF file after its sections; the signature is added after it).
  mkdir -p "$run/next"
  cp "$httpkernel" "$run/next/$(basename "$httpkernel")"
  printf 'demo download library, edition 2\n' >> "$run/next/$(basename "$httpkernel")"
  sh "$here/assemble.sh" --out "$run/installation2" --vxpack "$vxpack" --vxdemoart "$vxdemoart" --hall "$hall" \
    --update "$build/demo/programs-next/Update" --httpkernel "$run/next/$(basename "$httpkernel")" \
    --login "127.0.0.1:$login_port" \
    --register-port "$register_port" --update-address "127.0.0.1:$web_port" --version 1.0.1 \
    --pack-note "第二版" || fail "the second installation"
  "$vxrelease" "$run/installation2" "$run/www2" --key "$secret" || fail "the second release"
  cp "$here"/web/*.html "$run/www2/"
  rm -rf "$run/www" && mv "$run/www2" "$run/www"
  (as_player "$client" "$player" ./GameHall) > "$run/update2.out" 2>&1 &
  # The hand-off: the hall starts the updater and ends; the updater's run ends with the hall's login phase.
  wait_for 20 bash -c "$(declare -f pid_of_program); pid_of_program '$client/Update' > /dev/null" ||
    fail "the hall did not hand over to the updater: $(cat "$run/update2.out")"
  rm -f "$client/net.txt"
  wait_for_hall
  cmp -s "$client/Update" "$run/www/update1.exe" || fail "the updater was not replaced by the new one"
  cmp -s "$client/$(basename "$httpkernel")" "$run/www/HttpKernel1.dll" || fail "the library was not replaced"
  cmp -s "$client/hall/script/script.vxp" "$run/www/hall/script/script.vxp" || fail "the changed pack was not fetched"
  grep -q 'version=1.0.1' "$client/hall/script/game.ini" || fail "the new pack's version is not recorded"
  step_seen "second release installed: new updater, changed pack"
  log_in "$hall_pid" "$account" "$password" login_second_release
  window_shot "$lobby" lobby_second_release && step_seen "lobby after the second release"
  # The lobby's 换帐号 returns to the login dialog too; its Close ends the hall and with it the demo.
  xdotool mousemove --window "$lobby" 830 48 click 1
  back_at_login login_from_lobby_button
  step_seen "back at the login dialog through the lobby's 换帐号"
  close_login_dialog
else
  # Quit through the lobby's button; the hall ends and with it the demo.
  xdotool mousemove --window "$lobby" 944 48 click 1
  if ! wait_for 15 bash -c "! kill -0 $hall_pid 2> /dev/null"; then
    kill "$hall_pid" 2> /dev/null
    fail "the hall did not end on its quit button"
  fi
  step_seen "hall ended"
fi
stop_all
echo "demo: every step seen: ${seen[*]}"
