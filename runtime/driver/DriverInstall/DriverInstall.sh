#!/bin/sh
# Gives the logged-in user access to Tavrik adapters without root: installs udev rules for
# both USB identities of the adapter (asking for the administrator's password through
# pkexec) and applies them to adapters already plugged in.
set -e
here=$(cd "$(dirname "$0")" && pwd)
pkexec /bin/sh -c '
  install -m 0644 "$1" /etc/udev/rules.d/70-tavrik.rules &&
  udevadm control --reload-rules &&
  udevadm trigger --subsystem-match=hidraw
' sh "$here/70-tavrik.rules"
