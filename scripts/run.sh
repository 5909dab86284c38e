#!/usr/bin/env bash
# Installs what is missing, builds, and scans a folder (the current one by default) with
# trelin-scan: scripts/run.sh [FOLDER]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:-$PWD}
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build"
exec "$root/build/bin/trelin-scan" "$folder"
