#!/usr/bin/env bash
# Installs what is missing, builds Pelkan and starts it: the tray application
# when a desktop answers, else the self-test on the sample screenshot, drawn
# offscreen. Says which of the two it did.
set -euo pipefail
cd "$(dirname "$0")"
# xdpyinfo (x11-utils) asks the X server whether it answers.
scripts/install-packages.sh x11-utils
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target pelkan

desktop_answers() {
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    local socket="$WAYLAND_DISPLAY"
    [[ "$socket" == /* ]] || socket="${XDG_RUNTIME_DIR:-/nonexistent}/$socket"
    [ -S "$socket" ] && return 0
  fi
  [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1
}

if desktop_answers; then
  echo "Desktop gefunden: Pelkan startet im Infobereich der Kontrollleiste."
  echo "Beenden mit dem Menüpunkt »Pelkan beenden« oder: build/app/pelkan --quit"
  exec build/app/pelkan
fi

echo "Kein Desktop erreichbar: statt der Tray-Anwendung läuft der Selbsttest offscreen."
out="${1:-$PWD/out/selftest}"
mkdir -p "$out"
build/app/pelkan --selftest app/sample/screenshot.png "$out"
echo "Fenster:  $out/selftest_fenster.png"
echo "Export:   $out/selftest_export.png"
