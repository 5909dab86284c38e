#!/usr/bin/env bash
# Installs what is missing, builds, and starts Trelin Antivirus: scripts/run.sh [FOLDER...]
# Without a display the window cannot open; the folders (the current one by default) are then
# scanned with trelin-scan instead. What the install and the build say goes to stderr, so that
# stdout is trelin-scan's report alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folders=("$@")
if [[ ${#folders[@]} -eq 0 ]]; then
    folders=("$PWD")
fi
"$root/scripts/setup.sh" >&2
"$root/scripts/build.sh" "$root/build" >&2
if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
    exec "$root/build/bin/trelin"
fi
echo "Tidak ada layar (DISPLAY kosong): memeriksa ${folders[*]} dengan trelin-scan." >&2
exec "$root/build/bin/trelin-scan" -- "${folders[@]}"
