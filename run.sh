#!/usr/bin/env bash
# Installs what is missing, builds Pelkan and runs its main job as far as it
# exists today: the self-test on the sample screenshot, on the desktop when
# there is one and offscreen when there is none.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-packages.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target pelkan

out="${1:-$PWD/out/selftest}"
mkdir -p "$out"
build/app/pelkan --selftest app/sample/screenshot.png "$out"
echo "Fenster:  $out/selftest_fenster.png"
echo "Export:   $out/selftest_export.png"
