#!/bin/bash
# Tries the repository on a fresh Debian 12 machine: a debootstrap chroot that has only what a new machine has
# (and git, to clone), a fresh clone of the repository's current commit, and a command run in it (by default
# `./run test`, which installs the packages of packages.txt itself).
#   FOLDER/base      Debian 12 as debootstrap lays it out, made once from the mirror this machine's apt uses
#   FOLDER/machine   a fresh copy of it for each run (--reuse keeps the last one: a second run, with nothing to
#                    install and an incremental build), with the clone in the home folder of root or of --user
# Needs root (debootstrap, chroot, mounts) and some minutes; not run by ./run test. The bind mounts are undone
# on exit.
set -euo pipefail
version=0.1
usage() {
  cat <<EOF
usage: tools/fresh_machine.sh [--user NAME] [--reuse] [--jobs N] FOLDER [COMMAND...]
  Runs COMMAND (default: ./run test) in a fresh clone of this repository's HEAD on a fresh Debian 12 machine
  made in FOLDER (a chroot; outside the repository). Commit first: the clone has commits only.
  --user NAME  run it as a user NAME with sudo without password (./run then installs through sudo)
  --reuse      run in the machine of the last run instead of a fresh copy
  --jobs N     VX_JOBS for ./run (default 8)
  --help, --version
EOF
}
user='' reuse=0 jobs=8
while [ $# -gt 0 ]; do
  case $1 in
    --user) user=${2:?--user needs a name}; shift 2 ;;
    --reuse) reuse=1; shift ;;
    --jobs) jobs=${2:?--jobs needs a number}; shift 2 ;;
    --help) usage; exit 0 ;;
    --version) echo "fresh_machine.sh $version"; exit 0 ;;
    -*) echo "fresh_machine.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { usage >&2; exit 2; }
[[ $user =~ ^[a-z][a-z0-9_-]*$ || -z $user ]] || { echo "fresh_machine.sh: not a user name: $user" >&2; exit 2; }
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "fresh_machine.sh: --jobs wants a number: $jobs" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "fresh_machine.sh: needs root (debootstrap, chroot, mounts)" >&2; exit 1; }
repo=$(git -C "$(dirname "${BASH_SOURCE[0]}")" rev-parse --show-toplevel)
folder=$(realpath -m "$1")
shift
[ $# -gt 0 ] || set -- ./run test
case $folder/ in "$repo"/*) echo "fresh_machine.sh: FOLDER must be outside the repository" >&2; exit 2 ;; esac
mkdir -p "$folder"
base=$folder/base machine=$folder/machine
step() { echo "== $(date -u +%T) $*"; }

# The first archive of this machine's apt sources whose path ends in $1 (one-line and deb822 formats).
host_archive() {
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
    grep -o -E '(https?|file)://[^ ]*' | sed 's|/$||' | grep -m1 -E "/$1\$" || true
}

if [ ! -e "$base/.complete" ]; then
  mirror=$(host_archive debian)
  [ -n "$mirror" ] || { echo "fresh_machine.sh: no Debian archive in this machine's apt sources" >&2; exit 1; }
  command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap
  step "debootstrap bookworm from $mirror"
  rm -rf "$base"
  time debootstrap bookworm "$base" "$mirror" >"$folder/debootstrap.log"
  # The suites a Debian 12 machine follows, from the same archives as this machine.
  security=$(host_archive debian-security)
  {
    echo "deb $mirror bookworm main"
    echo "deb $mirror bookworm-updates main"
    [ -z "$security" ] || echo "deb $security bookworm-security main"
  } >"$base/etc/apt/sources.list"
  # How this machine's apt reaches them (a proxy, an archive snapshot's validity).
  grep -l -s '^[[:space:]]*Acquire::' /etc/apt/apt.conf.d/* | xargs -r cp -t "$base/etc/apt/apt.conf.d/"
  echo "127.0.1.1 $(hostname)" >>"$base/etc/hosts"
  touch "$base/.complete"
fi

# A run that was killed may have left its mounts: removing the machine then would reach into /dev and /tmp.
if grep -q " $machine/" /proc/mounts; then
  echo "fresh_machine.sh: still mounted below $machine (umount them first):" >&2
  grep " $machine/" /proc/mounts | cut -d' ' -f2 >&2
  exit 1
fi
if [ "$reuse" -eq 0 ] || [ ! -d "$machine" ]; then
  step "a fresh machine in $machine"
  rm -rf "$machine"
  cp -a "$base" "$machine"
fi

mounted=()
unmount_all() {
  local i
  # A process of the run that is still ending may hold a mount for a moment.
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || { sleep 2; umount "${mounted[i]}"; } || echo "still mounted: ${mounted[i]}" >&2
  done
}
trap unmount_all EXIT
mount_in() {  # mount_in SOURCE PATH OPTIONS...
  mkdir -p "$machine$2"
  mount "${@:3}" "$1" "$machine$2"
  mounted+=("$machine$2")
}
mount_in proc /proc -t proc
mount_in sysfs /sys -t sysfs
mount_in /dev /dev --bind
mount_in /dev/pts /dev/pts --bind
mount_in /dev/shm /dev/shm --bind
# This machine's /tmp: a chroot shares the network namespace, so the X servers' abstract sockets too, and
# xvfb-run finds a free display by the lock files in /tmp.
mount_in /tmp /tmp --bind
cp /etc/resolv.conf "$machine/etc/resolv.conf"

in_machine() {
  chroot "$machine" env -i HOME=/root TERM="${TERM:-dumb}" PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}
step "git (and sudo) on the machine"
extra=(git)
[ -z "$user" ] || extra+=(sudo)
in_machine sh -c "apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q $(printf '%s ' "${extra[@]}") >/dev/null"
home=/root
if [ -n "$user" ]; then
  home=/home/$user
  in_machine sh -c "id -u '$user' >/dev/null 2>&1 || useradd -m -s /bin/bash '$user'"
  echo "$user ALL=(ALL) NOPASSWD: ALL" >"$machine/etc/sudoers.d/$user"
  chmod 440 "$machine/etc/sudoers.d/$user"
fi

step "the repository at $(git -C "$repo" log -1 --format='%h %s')"
git -C "$repo" bundle create "$machine/srv/vxclient.bundle" HEAD 2>/dev/null
chmod 644 "$machine/srv/vxclient.bundle"
as_runner=(env)
[ -z "$user" ] || as_runner=(setpriv --reuid="$user" --regid="$user" --init-groups env USER="$user" HOME="$home")
if [ "$reuse" -eq 0 ] || [ ! -d "$machine$home/vxclient" ]; then
  rm -rf "$machine$home/vxclient"
  in_machine "${as_runner[@]}" git -c advice.detachedHead=false clone -q /srv/vxclient.bundle "$home/vxclient"
else
  in_machine "${as_runner[@]}" git -C "$home/vxclient" pull -q /srv/vxclient.bundle HEAD
fi

step "$* in $home/vxclient${user:+ as $user}"
status=0
SECONDS=0
in_machine "${as_runner[@]}" VX_JOBS="$jobs" sh -c 'cd "$1" && shift && exec "$@"' sh "$home/vxclient" "$@" ||
  status=$?
step "exit status $status after ${SECONDS}s"
exit "$status"
