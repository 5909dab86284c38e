#!/usr/bin/env bash
# Cross-builds the core, its tests and trelin-scan.exe for 64-bit Windows with MinGW-w64 and runs
# the tests under wine: scripts/windows-test.sh [BUILD_DIR] [CMAKE_ARGS...]
# Installs what is missing first. Wine keeps its own Windows folder (drive C:, with C:\Karantina)
# inside the build folder, so nothing of the user's own wine setup is touched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-windows"}
shift || true

packages=(
    cmake ninja-build pkg-config
    g++-mingw-w64-x86-64-posix # the cross compiler, with std::thread
    libz-mingw-w64-dev         # CRC-32 for Windows
    googletest                 # GoogleTest's sources, built for Windows
    libcli11-dev               # header-only: serves the Windows build too
    wine wine64                # runs the tests
)
missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if ((${#missing[@]} > 0)); then
    sudo=()
    if [[ $(id -u) -ne 0 ]]; then
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
fi

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DTRELIN_BUILD_GUI=OFF -DTRELIN_BUILD_BENCHMARKS=OFF "$@" >/dev/null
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
