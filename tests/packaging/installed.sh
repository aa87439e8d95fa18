#!/bin/sh
# The installed program as a desktop starts it: `cmake --install` into an empty root, then the
# desktop entry's command (with a simulated adapter, offscreen) from the user's home folder,
# with only the installed bin folder added to PATH. The program must find its run folder beside
# bin (it makes its "logging" folder there) and leave the home folder alone; the installed
# tavrik-cli must take its firmware files from the same run folder.
#   installed.sh BUILD_DIR PREFIX
set -eu
build=$1
prefix=$2
root=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "installed.sh: $*" >&2; exit 1; }

DESTDIR=$root cmake --install "$build" >/dev/null
installed=$root$prefix
if [ "$prefix" = /usr ]; then rules=$root/usr/lib/udev/rules.d; else rules=$root/etc/udev/rules.d; fi
for file in bin/tavrik bin/tavrik-cli share/applications/tavrik.desktop share/icons/hicolor/scalable/apps/tavrik.svg \
    share/man/man1/tavrik-cli.1 share/bash-completion/completions/tavrik-cli share/tavrik/Tavrik_UserManual.pdf \
    share/tavrik/ReleaseNote.txt share/tavrik/Images/Start.jpg share/tavrik/products/I2C/TVK-S16.Tarnmap; do
  [ -f "$installed/$file" ] || fail "$file was not installed"
done
[ -f "$rules/70-tavrik.rules" ] || fail "the udev rules are not in $rules"

command=$(sed -n 's/^Exec=//p' "$installed/share/applications/tavrik.desktop")
[ -n "$command" ] || fail "the desktop entry has no Exec line"
home=$root/home
mkdir "$home"
cd "$home"
export PATH="$installed/bin:$PATH" HOME="$home" QT_QPA_PLATFORM=offscreen
# shellcheck disable=SC2086 # the Exec line is a command with its words
$command --simulate &
pid=$!
tries=0
until [ -d "$installed/share/tavrik/logging" ]; do
  kill -0 "$pid" 2>/dev/null || fail "the program ended: $command --simulate"
  tries=$((tries + 1))
  [ "$tries" -le 300 ] || fail "the program made no logging folder in its run folder $prefix/share/tavrik"
  sleep 0.1
done
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
[ ! -e "$installed/bin/logging" ] || fail "the program took its bin folder for its run folder"
[ ! -e "$home/logging" ] || fail "the program wrote into the folder it was started from"

json=$(tavrik-cli --simulate firmware check --json) || fail "tavrik-cli firmware check failed: $json"
file=$(printf '%s' "$json" | sed -n 's/.*"file":"\([^"]*\)".*/\1/p')
[ -n "$file" ] && [ "$(cd "$(dirname "$file")" && pwd -P)" = "$(cd "$installed/share/tavrik/HexFile" && pwd -P)" ] ||
  fail "tavrik-cli did not take its firmware file from the run folder: $json"
echo "installed program and tavrik-cli found $prefix/share/tavrik"
