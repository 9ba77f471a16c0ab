#!/usr/bin/env bash
# Installs what is missing, builds Pelkan and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
# Desktop tests run on a real X server with a window manager, driven from
# outside (xdotool, wmctrl, xprop).
scripts/install-packages.sh xvfb openbox xdotool wmctrl x11-utils
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
cd build
ctest --output-on-failure
