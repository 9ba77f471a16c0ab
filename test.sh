#!/usr/bin/env bash
# Installs what is missing, builds Pelkan and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
# Desktop tests run on a real X server with a window manager, driven from
# outside (xdotool, wmctrl, xprop). Qt's SVG plugin is there as on a desktop,
# to prove that the loader refuses what Qt could read. pngcheck checks the
# exported PNG files independently of the decoder Qt uses.
scripts/install-packages.sh xvfb openbox xdotool wmctrl x11-utils libqt6svg6 pngcheck
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
cd build
ctest --output-on-failure
