# What a person does on the demo's windows, driven with xdotool on the current display: sourced by
# run_demo.sh and the tests that use the demo as a person would (tests/e2e). Bash; the caller defines
# `fail MESSAGE` (report and exit).

# xdotool reads the text it types in the locale's character set: Chinese needs a UTF-8 one, whatever the
# user's locale is (none at all on a fresh machine).
xdotool() { LC_ALL=C.UTF-8 command xdotool "$@"; }

# Waits up to $1 seconds for the command to succeed.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# The processes running the program file, found by their executable (the same file), not by a name.
pid_of_program() {
  local entry found=1
  for entry in /proc/[0-9]*; do
    [ "$entry/exe" -ef "$1" ] 2> /dev/null && { echo "${entry#/proc/}"; found=0; }
  done
  return $found
}

# The hall of the login phase: the program started with -n (without it, it only hands over to the updater).
pid_of_hall() {
  local pid
  for pid in $(pid_of_program "$1"); do
    tr '\0' ' ' < "/proc/$pid/cmdline" | grep -q -- ' -n' && { echo "$pid"; return 0; }
  done
  return 1
}

# A hall of user $1 holds its single-instance guard (an abstract socket; a second hall of the user gives way).
hall_guard_held() { grep -q "@vxclient-guard-$1-" /proc/net/unix; }

# A user id from $1 down that runs no process and holds no hall's guard: a hall run under it meets no other
# hall of the machine.
unused_uid() {
  local uid=$1
  while hall_guard_held "$uid" || pgrep -U "$uid" > /dev/null; do uid=$((uid - 1)); done
  echo "$uid"
}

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

window_viewable() { xwininfo -id "$1" 2> /dev/null | grep -q 'Map State: IsViewable'; }

# type_login DIALOG ACCOUNT PASSWORD: the account box, the password box and the Login button at the skin's
# places (Login.luac), each box emptied first (the dialog fills in the name it remembers).
type_login() {
  # Without a window manager nobody moves the keyboard focus: the dialog takes it itself.
  xdotool windowfocus --sync "$1"
  xdotool mousemove --window "$1" 260 202 click 1 key ctrl+a BackSpace type --delay 30 "$2"
  xdotool mousemove --window "$1" 260 237 click 1 key ctrl+a BackSpace type --delay 30 "$3"
  xdotool mousemove --window "$1" 202 305 click 1
}

# The hall's notification-area icon: its window that the tray host (an XEmbed system tray) has embedded.
tray_icon() {
  local candidate
  for candidate in $(xdotool search --onlyvisible --pid "$1" 2> /dev/null); do
    xprop -id "$candidate" _XEMBED_INFO 2> /dev/null | grep -q ' = ' && { echo "$candidate"; return 0; }
  done
  return 1
}

# The hall's open popup menu: its visible override-redirect window wider than a pointer's helper windows.
tray_menu() {
  local candidate
  for candidate in $(xdotool search --onlyvisible --pid "$1" 2> /dev/null); do
    xwininfo -id "$candidate" 2> /dev/null |
      awk '/Width:/ { wide = $2 > 50 } /Override Redirect State: yes/ { popup = 1 } END { exit !(wide && popup) }' &&
      { echo "$candidate"; return 0; }
  done
  return 1
}

# The middle of each command's line in the tray menu, from the menu's top, and the menu's height, in GTK's
# default theme with the menu's font: 官网首页, 在线充值, (separator), 还原游戏, 返回登陆, 退出游戏.
declare -A tray_item_y=([home]=16 [recharge]=41 [restore]=67 [login]=92 [quit]=117)
tray_menu_height=134

# tray_click PID BUTTON [REPEAT]: clicks the hall's tray icon as a person does.
tray_click() {
  local icon
  icon=$(wait_for 20 tray_icon "$1") || fail "the hall shows no icon in the tray"
  xdotool mousemove --window "$icon" 16 15 click --repeat "${3:-1}" --delay 120 "$2"
}

# tray_choose PID ITEM [SHOT]: opens the tray menu with a right click on the icon, photographs the screen
# with the menu open into SHOT when given, and chooses the item (a key of tray_item_y). Sets
# tray_menu_area to the menu's place on the screen (WxH+X+Y).
tray_choose() {
  local menu
  tray_click "$1" 3
  menu=$(wait_for 10 tray_menu "$1") || fail "no menu on a right click on the tray icon"
  tray_menu_area=$(xwininfo -id "$menu" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF } END { print w "x" h "+" x "+" y }')
  local width=${tray_menu_area%%x*} height=${tray_menu_area#*x}
  height=${height%%+*}
  [ "$height" -eq "$tray_menu_height" ] ||
    fail "the tray menu is $tray_menu_area, not $tray_menu_height high: its lines are not where tray_item_y says"
  if [ -n "${3:-}" ]; then
    import -window root "$3" || fail "no screenshot of the tray menu"
    echo "   screenshot $3"
  fi
  xdotool mousemove --window "$menu" $((width / 2)) "${tray_item_y[$2]}" click 1
  wait_for 10 bash -c "! xwininfo -id $menu 2> /dev/null | grep -q IsViewable" || fail "the tray menu stayed open"
}
