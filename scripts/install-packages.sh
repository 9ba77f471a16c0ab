#!/usr/bin/env bash
# Installs the Debian packages that building and running Pelkan need, plus the
# packages named as arguments; only those that are missing, so a second run
# costs nothing.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config
  qt6-base-dev libgl-dev libdeflate-dev zlib1g-dev
  # X11: the key grab, the capture's window lookup, the active window (xcb),
  # the synthetic paste (xtest, keysyms); libX11 only for keysym names in a test
  libxcb1-dev libxcb-xtest0-dev libxcb-keysyms1-dev libx11-dev
  # the label font, embedded at build time
  fonts-jetbrains-mono
  # TIFF on the clipboard
  qt6-image-formats-plugins
  # the tray icon is an SVG drawn by Qt's SVG icon engine (a plugin, loaded at run time)
  libqt6svg6
  # Wayland: Qt's platform plugin, and wl-paste for a clipboard that the
  # compositor hands only to the program with the focus
  qt6-wayland wl-clipboard
  # and whatever the caller needs besides
  "$@"
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
