#!/bin/sh
# The login phase as a person goes through it, on a real X display with the GTK back end: `hall -n` on a test
# installation against vxserver, driven with xdotool. Chinese is typed into the account box the way an input
# method commits it (GTK's own input method: Ctrl+Shift+U, the code, space), a refused login shows its box
# over the dialog, the person logs in and sees the hall window; then registers a new account and logs in
# with it. Screenshots are kept in OUTDIR: login_dialog_xvfb.png, login_box_xvfb.png, register_dialog_xvfb.png
# and login_hall_xvfb.png.
# Usage: login_xvfb.sh HALL VXPACK VXSERVER MAKE_INSTALLATION OUTDIR   (exits 77, skipped, without a display)
set -eu
[ -n "${DISPLAY:-}" ] || { echo "no display: skipped"; exit 77; }
command -v xdotool >/dev/null || { echo "no xdotool: skipped"; exit 77; }
if [ -z "${LOGIN_E2E_PRIVATE_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  LOGIN_E2E_PRIVATE_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -br" sh "$0" "$@"
fi
hall=$1
vxpack=$2
vxserver=$3
make_installation=$4
out=$5
work=$(mktemp -d)
server_pid=
hall_pid=
cleanup() {
  [ -z "$hall_pid" ] || kill "$hall_pid" 2>/dev/null || true
  [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "login_xvfb: $*" >&2
  import -window root "$out/login_failure_xvfb.png" 2>/dev/null || true
  echo "the screen at the failure: $out/login_failure_xvfb.png" >&2
  [ ! -f "$work/server.log" ] || tail -n 20 "$work/server.log" >&2
  [ ! -f "$work/hall.log" ] || tail -n 20 "$work/hall.log" >&2
  exit 1
}

"$vxserver" accounts add demo secret 演示 --data "$work/data" >/dev/null
"$vxserver" serve --data "$work/data" --login-port 0 --register-port 0 --hall-port 0 --picture-port 0 \
  --ports-file "$work/ports" > "$work/server.log" 2>&1 &
server_pid=$!
waited=0
until [ -f "$work/ports" ]; do
  sleep 0.1
  waited=$((waited + 1))
  [ "$waited" -lt 100 ] || fail "vxserver did not start"
done
login_port=$(sed -n 's/^login=//p' "$work/ports")
register_port=$(sed -n 's/^register=//p' "$work/ports")
app=$work/app
mkdir -p "$app"
sh "$make_installation" "$vxpack" "$app" "$login_port" "$register_port"
# The installation names the program after itself; "hall" is the packs' folder.
cp "$hall" "$app/vxhall"

# The position of the mapped top-level window of this size, as "X Y", once there is one.
window_at() {
  waited=0
  while :; do
    found=$(xwininfo -root -tree 2>/dev/null | awk -v size="$1" '$0 ~ " " size "\\+" { print $NF; exit }')
    if [ -n "$found" ]; then
      echo "$found" | sed 's/^+//; s/+/ /'
      return 0
    fi
    sleep 0.1
    waited=$((waited + 1))
    [ "$waited" -lt 150 ] || return 1
  done
}
pixel() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:; }
expect_pixel() {  # FILE X Y R,G,B WHAT
  got=$(pixel "$1" "$2" "$3")
  [ "$got" = "$4" ] || fail "pixel ($2, $3) of $1 is $got, expected $4 ($5)"
}
# Clicks at a client point of the window at "$wx $wy".
click() {
  xdotool mousemove $((wx + $1)) $((wy + $2)) click 1
  sleep 0.2
}
shoot() {  # OUTFILE WIDTH HEIGHT X Y
  import -window root -crop "$2x$3+$4+$5" +repage "$1"
}
# Starts the hall. One hall runs per user and machine: a hall started while another one (of another test or
# program) runs ends at once without a word, so it is started again until it stays, for a minute at most.
start_hall() {
  tries=0
  while :; do
    (cd "$app" && GTK_IM_MODULE=gtk-im-context-simple exec ./vxhall -n) > "$work/hall.log" 2>&1 &
    hall_pid=$!
    sleep 0.5
    kill -0 "$hall_pid" 2>/dev/null && break
    status=0
    wait "$hall_pid" || status=$?
    hall_pid=
    [ "$status" -eq 0 ] || fail "the hall ended with status $status"
    # Only the hall of another test, holding the one-instance guard, is waited for.
    grep -q "another hall runs for this user" "$work/hall.log" || fail "the hall ended before its login dialog"
    tries=$((tries + 1))
    [ "$tries" -lt 120 ] || { echo "another hall runs on this machine all along: skipped"; exit 77; }
  done
  dialog_at=$(window_at 560x330) || fail "the login dialog did not appear"
  set -- $dialog_at
  wx=$1
  wy=$2
  sleep 0.5
  dialog=$(xdotool getmouselocation >/dev/null; xdotool search --onlyvisible --pid "$hall_pid" | tail -n 1)
  xdotool windowfocus --sync "$dialog" 2>/dev/null || true
}
wait_for_log() {  # TEXT
  waited=0
  until grep -q "$1" "$work/server.log"; do
    sleep 0.1
    waited=$((waited + 1))
    [ "$waited" -lt 100 ] || fail "the server never logged: $1"
  done
}

# 1. The dialog, with Chinese composed into the account box past its 12 units, and a refused login.
start_hall
shoot "$out/login_dialog_xvfb.png" 560 330 "$wx" "$wy"
expect_pixel "$out/login_dialog_xvfb.png" 60 300 40,90,160 "the dialog's skin"
expect_pixel "$out/login_dialog_xvfb.png" 0 0 0,0,0 "a cut corner shows the screen behind"
click 250 203
# The first character ends its composition with space, the second with Enter, which is the input method's
# while it composes (it does not press Login).
xdotool key ctrl+shift+u
xdotool type 5f20
xdotool key space
xdotool key ctrl+shift+u
xdotool type 4e09
xdotool key Return
xdotool type abcdefghijklmn
click 250 239
xdotool type secret
click 450 210
wait_for_log "login request 张三abcdefghij: unknown"
box=$(window_at 260x150) || fail "no message box over the dialog"
set -- $box
bx=$1
by=$2
sleep 0.5
shoot "$out/login_box_xvfb.png" 560 330 "$wx" "$wy"
expect_pixel "$out/login_box_xvfb.png" $((bx - wx + 130)) $((by - wy + 60)) 250,244,228 "the box's skin"
wxs=$wx
wys=$wy
wx=$bx
wy=$by
click 130 123
wx=$wxs
wy=$wys

# 2. The right account: the hall window opens in the same process.
click 250 203
xdotool key ctrl+a BackSpace
xdotool type demo
click 250 239
xdotool key ctrl+a BackSpace
xdotool type secret
click 450 210
hall_window=$(window_at 1024x724) || fail "the hall window did not open"
set -- $hall_window
sleep 1
shoot "$out/login_hall_xvfb.png" 1024 724 "$1" "$2"
expect_pixel "$out/login_hall_xvfb.png" 500 400 30,58,95 "the lobby drawn by the hall's scripts"
grep -q "identification of user 10000: accepted" "$work/server.log" || sleep 1
grep -q "identification of user 10000: accepted" "$work/server.log" || fail "the hall did not identify itself"
kill "$hall_pid"
wait "$hall_pid" 2>/dev/null || true
hall_pid=

# 3. A new account through the registration form, then a login with it.
start_hall
click 450 255
form=$(window_at 440x380) || fail "the registration form did not open"
set -- $form
fx=$1
fy=$2
sleep 0.5
shoot "$out/register_dialog_xvfb.png" 440 380 "$fx" "$fy"
expect_pixel "$out/register_dialog_xvfb.png" 300 20 235,225,200 "the form's skin"
lx=$wx
ly=$wy
wx=$fx
wy=$fy
click 200 88
xdotool type newbie01
click 200 118
xdotool type fresh123
click 200 148
xdotool type fresh123
click 200 178
for code in 65b0 6765 7684; do
  xdotool key ctrl+shift+u
  xdotool type "$code"
  xdotool key space
done
click 300 275
click 140 345
wait_for_log "registration request newbie01 (新来的)"
box=$(window_at 260x150) || fail "no box with the registration's result"
set -- $box
wx=$1
wy=$2
sleep 0.3
click 130 123
wx=$lx
wy=$ly
sleep 0.5
click 450 210
wait_for_log "login request newbie01: accepted"
window_at 1024x724 >/dev/null || fail "the hall window did not open for the new account"
echo "login_xvfb: the login, the refusal box, the hall window and a registration all went through"
