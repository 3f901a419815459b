#!/bin/bash
# `./run demo` on a display, used by a person: content/demo/run_demo.sh without a mode on a private Xvfb with
# a system tray (trayer), driven with xdotool: the login dialog, the lobby and its 刷新房间 button, then the
# tray's 退出游戏. The demo must exit 0 and leave nothing it started running (vxserver, lighttpd, the updater,
# the hall). Screenshots stay in SCREENSHOTS: desktop_login.png, desktop_lobby.png, desktop_tray_menu.png.
# Usage: demo_with_display.sh BUILD SCREENSHOTS   (77, skipped, without a display or trayer, or while another
# hall runs for the user)
set -uo pipefail
[ -n "${DISPLAY:-}" ] || { echo "no display: skipped"; exit 77; }
command -v trayer > /dev/null || { echo "no trayer (packages.txt): skipped"; exit 77; }
if [ -z "${DEMO_DISPLAY_PRIVATE:-}" ] && command -v xvfb-run > /dev/null; then
  DEMO_DISPLAY_PRIVATE=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
demo=$here/../../content/demo
build=$(cd "$1" && pwd)
shots=$2
work=$build/demo/with_display  # folders of its own: the other demo tests use demo/run and demo/e2e
run=$work/run
client=$run/client

demo_pid= tray_pid=
cleanup() {
  [ -z "$demo_pid" ] || { kill "$demo_pid" 2> /dev/null && wait "$demo_pid" 2> /dev/null; }
  [ -z "$tray_pid" ] || kill "$tray_pid" 2> /dev/null
}
trap cleanup EXIT
fail() {
  echo "demo_with_display: $*" >&2
  import -window root "$shots/desktop_failure.png" 2> /dev/null && echo "the screen: $shots/desktop_failure.png" >&2
  tail -n 20 "$work/demo.out" >&2
  exit 1
}
# shellcheck source=../../content/demo/person.sh
source "$demo/person.sh"

rm -rf "$work"
mkdir -p "$work" "$shots"
rm -f "$shots"/desktop_*.png

# The person's desktop: a system tray along the bottom, and a URL opener that only writes down the address.
trayer --edge bottom --align right --widthtype request --height 32 --SetDockType false --SetPartialStrut false \
  > "$work/trayer.log" 2>&1 &
tray_pid=$!
mkdir -p "$work/opener"
cat > "$work/opener/xdg-open" << EOF
#!/bin/sh
printf '%s\n' "\$*" >> '$work/opened-pages'
EOF
chmod 755 "$work/opener/xdg-open"

# Run by root, the demo runs as a user of its own whose hall holds no single-instance guard yet (the guard is
# one per user; the other tests run their halls as root and as the demo chain's players).
command=(env PATH="$work/opener:$PATH" VX_DEMO_RUN="$run" VX_DEMO_SCREENSHOTS="$work/screenshots"
  VX_DEMO_KEY="$work/key/publisher.secret" bash "$demo/run_demo.sh" "$build")
mkdir -m 700 "$work/key"
cp "$build/demo/key/publisher.secret" "$work/key/" || fail "the build made no demo key"
# Where the source and build folders are closed to other users (a clone in /root), it runs as root.
uid=$(unused_uid 65500)  # below the demo chain's players
if [ "$(id -u)" -eq 0 ] &&
  setpriv --reuid="$uid" --regid="$uid" --clear-groups test -r "$demo/run_demo.sh" -a -x "$build/hall/app/hall"; then
  [ -n "${XAUTHORITY:-}" ] && cp "$XAUTHORITY" "$work/.Xauthority"
  chown -R "$uid:$uid" "$work"
  command=(setpriv --reuid="$uid" --regid="$uid" --clear-groups env HOME="$work" XAUTHORITY="$work/.Xauthority"
    "${command[@]}")
fi
"${command[@]}" > "$work/demo.out" 2>&1 &
demo_pid=$!

demo_runs() { kill -0 "$demo_pid" 2> /dev/null; }
hall_or_end() { pid_of_hall "$client/GameHall" > /dev/null || ! demo_runs; }
wait_for 300 hall_or_end || fail "the demo started no hall"
if ! demo_runs; then
  grep -q "another hall runs for user" "$work/demo.out" && { echo "another hall runs for this user: skipped"; exit 77; }
  fail "the demo ended before its hall showed"
fi
hall=$(pid_of_hall "$client/GameHall")
dialog=$(wait_for 60 find_window "$hall" 550) || fail "no login dialog"
grep -q "log in as demo / demo123" "$work/demo.out" || fail "the demo did not tell the person how to log in"
sleep 0.5
import -window root "$shots/desktop_login.png"

type_login "$dialog" demo demo123
wait_for 20 grep -q "login request demo: accepted" "$run/vxserver.log" || fail "vxserver saw no accepted login"
lobby=$(wait_for 60 find_window "$hall" 1024) || fail "no hall window after the login"
wait_for 20 grep -q "room list request" "$run/vxserver.log" || fail "the lobby did not ask for the rooms"
# 刷新房间 asks for the rooms again.
xdotool mousemove --window "$lobby" 105 620 click 1
wait_for 20 bash -c "[ \$(grep -c 'room list request' '$run/vxserver.log') -ge 2 ]" ||
  fail "刷新房间 did not ask for the rooms"
import -window root "$shots/desktop_lobby.png"

# What the demo runs now, each of them to be gone once the hall has ended.
vxserver=$(pgrep -f -- "--data $run/server-data") || fail "no vxserver of the demo runs"
web=$(pgrep -f -- "$run/lighttpd.conf") || fail "no lighttpd of the demo runs"

tray_choose "$hall" quit "$shots/desktop_tray_menu.png"
wait_for 30 bash -c "! kill -0 $demo_pid 2> /dev/null" || fail "the demo did not end with its hall"
wait "$demo_pid"
status=$?
demo_pid=
[ "$status" -eq 0 ] || fail "the demo exited with $status"
grep -q "the hall has ended" "$work/demo.out" || fail "the demo did not say the hall had ended"
for pid in $hall $vxserver $web; do
  ! kill -0 "$pid" 2> /dev/null || fail "process $pid ($(tr '\0' ' ' < "/proc/$pid/cmdline")) outlived the demo"
done
for program in "$client/GameHall" "$client/Update"; do
  ! pid_of_program "$program" > /dev/null || fail "$program outlived the demo"
done
! pgrep -f -- "$run" > /dev/null || fail "a process of the demo's folder outlived it: $(pgrep -a -f -- "$run")"
echo "demo_with_display: the demo ended with its hall, exit 0, nothing of it left running"
