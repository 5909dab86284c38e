#!/usr/bin/env bash
# Installs what is missing, builds, and starts Trelin Antivirus: scripts/run.sh [FOLDER]
# Without a display the window cannot open; the folder (the current one by default) is then
# scanned with trelin-scan instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:-$PWD}
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build"
if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
    exec "$root/build/bin/trelin"
fi
echo "Tidak ada layar (DISPLAY kosong): memeriksa $folder dengan trelin-scan." >&2
exec "$root/build/bin/trelin-scan" "$folder"
