#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: scripts/test.sh [BUILD_DIR] [CMAKE_ARGS...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
shift || true
"$root/scripts/setup.sh"
# Warnings are errors here, for developers and CI; a plain build only reports them.
"$root/scripts/build.sh" "$build" -DTRELIN_WERROR=ON "$@"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
