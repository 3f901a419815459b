#!/bin/sh
# The whole chain of the demo under a private Xvfb (content/demo/run_demo.sh --e2e): update from an empty
# folder, login, lobby, Chinese chat between two clients, the head picture, the hall's tray icon and menu under
# a system tray (trayer) and through it back to the login, then a second release with a changed pack and a new
# updater, and back to the login through the lobby's button. Screenshots stay in SCREENSHOTS.
# Usage: demo_chain.sh BUILD SCREENSHOTS   (77, skipped, without a display or while
# another hall runs for the same user)
set -eu
[ -n "${DISPLAY:-}" ] || { echo "no display: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${DEMO_CHAIN_PRIVATE_DISPLAY:-}" ] && command -v xvfb-run > /dev/null; then
  DEMO_CHAIN_PRIVATE_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" sh "$0" "$@"
fi
VX_DEMO_RUN=$1/demo/e2e VX_DEMO_SCREENSHOTS=$2 exec bash "$here/../../content/demo/run_demo.sh" "$1" --e2e
