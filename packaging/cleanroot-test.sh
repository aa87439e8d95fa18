#!/bin/sh
# The Debian package on a fresh Debian 12: a minimal root made by debootstrap (kept in ROOT and
# reused when it is there), the package installed with dpkg -i, its declared dependencies
# brought by apt, then, as an ordinary user, the desktop entry's command started on the
# simulated adapter (offscreen) and tavrik-cli run on it. Needs root, debootstrap and Debian's
# package servers; too slow for the test suite, run it by hand after `cmake --build build
# --target package`:
#   sudo sh packaging/cleanroot-test.sh build/tavrik_1.2.0_amd64.deb /var/tmp/tavrik-root
set -eu
deb=$(realpath "$1")
root=$2
fail() { echo "cleanroot-test: $*" >&2; exit 1; }

[ -x "$root/usr/bin/apt-get" ] || debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/tavrik.deb"
mount -t proc proc "$root/proc"
trap 'umount "$root/proc"' EXIT
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }

echo "== dpkg -i on the fresh root (its dependencies are not there yet)"
in_root dpkg -i /tmp/tavrik.deb || true
echo "== apt brings what the package declares"
in_root apt-get update -q
in_root apt-get install -y -q -f
in_root dpkg-query -W -f='${Status} ${Version}\n' tavrik | grep -q "install ok installed" || fail "tavrik is not installed"
in_root dpkg-query -W -f='Depends: ${Depends}\n' tavrik

in_root sh -c 'id tester >/dev/null 2>&1 || useradd -m tester'
echo "== the desktop entry's command, as the user, from the user's home"
command=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/tavrik.desktop")
as_user() { chroot --userspec=tester:tester "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/home/tester \
  QT_QPA_PLATFORM=offscreen sh -c "cd /home/tester && $1"; }
as_user "timeout 8 $command --simulate; echo exit \$?" > "$root/tmp/tavrik.out" 2>&1 || true
cat "$root/tmp/tavrik.out"
grep -q "^exit 124$" "$root/tmp/tavrik.out" || fail "the program did not keep running until stopped"
[ -d "$root/home/tester/.local/share/tavrik/logging" ] || fail "no logging folder in the user's data folder"
echo "== tavrik-cli on the simulated adapter"
json=$(as_user "tavrik-cli --simulate firmware check --json")
echo "$json"
case $json in
  *'"file":"/usr/share/tavrik/HexFile/'* | *'"file":"/usr/bin/../share/tavrik/HexFile/'*) ;;
  *) fail "tavrik-cli did not find the installed firmware files" ;;
esac
echo "cleanroot-test: the package installs and both programs start"
