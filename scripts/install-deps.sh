#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the program needs.
# Safe to run again: packages already present are left as they are.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  clang libclang-rt-dev
  qtbase5-dev qtbase5-dev-tools libqt5svg5-dev
  libhidapi-dev libudev-dev zlib1g-dev
  libqcustomplot-dev
  libgsf-1-dev libxlsxwriter-dev
  python3-xlrd python3-openpyxl
  fonts-noto-cjk qttranslations5-l10n
  dpkg-dev file
  xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
