#!/usr/bin/env bash
# Cross-builds the core, its tests and trelin-scan.exe for 64-bit Windows with MinGW-w64 and runs
# the tests under wine: scripts/windows-test.sh [BUILD_DIR] [CMAKE_ARGS...]
# Installs what is missing first. Wine keeps its own Windows folder (drive C:, with C:\Karantina)
# inside the build folder, so nothing of the user's own wine setup is touched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-"$root/build-windows"}") # wine wants an absolute prefix
shift || true

# What the Linux build needs, and the cross compiler, zlib and GoogleTest's sources for Windows,
# CLI11 (header-only, serves both) and wine to run the tests.
"$root/scripts/setup.sh" g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine wine64

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DTRELIN_BUILD_GUI=OFF -DTRELIN_BUILD_BENCHMARKS=OFF -DTRELIN_WERROR=ON "$@" >/dev/null
cmake --build "$build" --parallel 2

# No installer prompts (Mono, Gecko), no debug noise, a prefix of the build's own.
export WINEPREFIX="$build/wine"
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    wineboot -i >/dev/null 2>&1 || true
fi
# The wine server of this prefix ends with the script, whatever the tests did.
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

cd "$build"
ctest --output-on-failure --parallel 2 --timeout 600
