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
# and packs a .deb (dpkg-dev for dpkg-shlibdeps, file for CPack's look at the
# binaries, man-db, desktop-file-utils).
# The capture tests read the clipboard as another program with xclip.
# The Wayland tests (label "wayland") run Pelkan's portal code as a native
# Wayland client (qt6-wayland) of a headless sway, against the real
# xdg-desktop-portal frontend; its Screenshot comes from
# xdg-desktop-portal-wlr, which exits without a PipeWire daemon (pipewire)
# and takes every picture with grim. The test portal backend for Access and
# GlobalShortcuts is Python (python3-dbus, python3-gi), as is the test's
# notification service. A headless sway has no keyboard or pointer: wtype
# types the keys (selection overlay, editor, alerts), and the tests' virtual
# pointer speaks Wayland through libwayland-client0; wl-clipboard's wl-paste
# reads the clipboard as another Wayland program; swaybar (part of sway) is
# the tray.
scripts/install-packages.sh xvfb xauth openbox xdotool wmctrl x11-utils xclip libqt6svg6 pngcheck tint2 \
  dbus-daemon desktop-file-utils dpkg-dev file man-db \
  sway xdg-desktop-portal xdg-desktop-portal-wlr pipewire grim qt6-wayland python3-dbus python3-gi \
  libwayland-client0 wtype wl-clipboard
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
cd build
ctest --output-on-failure
