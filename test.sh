#!/usr/bin/env bash
# Installs what is missing, builds Pelkan and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
# Desktop tests run on a real X server with a window manager, driven from
# outside (xdotool, wmctrl, xprop). Qt's SVG plugin is there as on a desktop,
# to prove that the loader refuses what Qt could read. pngcheck checks the
# exported PNG files independently of the decoder Qt uses. The tray tests add a
# panel with a tray (tint2) and a private session bus (dbus-daemon). The
# install test checks the menu entry and man page with the desktop's tools
# and packs a .deb (dpkg-dev for dpkg-shlibdeps, man-db, desktop-file-utils).
# The capture tests read the clipboard as another program with xclip.
scripts/install-packages.sh xvfb xauth openbox xdotool wmctrl x11-utils xclip libqt6svg6 pngcheck tint2 \
  dbus-daemon desktop-file-utils dpkg-dev man-db
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
cd build
ctest --output-on-failure
