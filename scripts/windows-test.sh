#!/usr/bin/env bash
# Cross-builds Trelin Antivirus for 64-bit Windows with MinGW-w64 and runs its tests under wine:
#
#     scripts/windows-test.sh [--with-qt] [BUILD_DIR] [CMAKE_ARGS...]
#
# Always: the core, its tests and trelin-scan.exe. With a static Qt for Windows as well:
# trelin.exe and the GUI tests, trelin.exe driven under wine and Xvfb, and the installer
# trelin-setup.exe, installed and uninstalled silently under wine. --with-qt builds that Qt first
# (scripts/windows-qt.sh, once; later runs reuse it); without it the Qt is used when it is in
# the cache already, and the script says plainly when the windows were skipped.
# Every run builds the static libsodium the core needs (scripts/windows-sodium.sh: once, about
# half a minute; later runs reuse it) and the static libarchive of the archive reader
# (scripts/windows-archive.sh: once, about three minutes on two cores), and hands their folders
# to CMake.
# TRELIN_QT_CACHE names the cache folder of both (default ${XDG_CACHE_HOME:-~/.cache}/trelin).
# Installs what is missing first. Wine keeps its own Windows folder (drive C:, with C:\Karantina)
# inside the build folder, so nothing of the user's own wine setup is touched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_qt=
if [[ ${1:-} == --with-qt ]]; then
    build_qt=yes
    shift
fi
build=$(realpath -m "${1:-"$root/build-windows"}") # wine wants an absolute prefix
shift || true

# What the Linux build needs, and the cross compiler, zlib and GoogleTest's sources for Windows,
# CLI11 (header-only, serves both), wine to run the tests and NSIS for the installer.
"$root/scripts/setup.sh" g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine wine64 nsis

qt_cache=$(realpath -m "${TRELIN_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/trelin}")
# libsodium (Ed25519, BLAKE2b: the minisign signatures) is part of the core: built every time
# it is missing or out of date, the windows or not.
sodium=$("$root/scripts/windows-sodium.sh" "$qt_cache" | tail -1)
# libarchive with its decompressors (the archive reader), the same way.
archive=$("$root/scripts/windows-archive.sh" "$qt_cache" | tail -1)
qt=
if [[ -n $build_qt ]]; then
    qt=$("$root/scripts/windows-qt.sh" "$qt_cache" | tail -1)
elif [[ -f $qt_cache/qt6-mingw-static/trelin-stamp ]]; then
    qt=$qt_cache/qt6-mingw-static
fi

toolchain=$root/cmake/mingw-w64-x86_64.cmake
if [[ -n $qt ]]; then
    echo "Windows: building trelin.exe with the Qt in $qt"
    # Qt's own toolchain file finds its packages in its folder, then loads the project's.
    configure=(-DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake"
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" -DTRELIN_BUILD_GUI=ON)
else
    configure=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTRELIN_BUILD_GUI=OFF)
fi
# A build folder made with the other toolchain file starts afresh: CMake keeps the first one.
fresh=()
if [[ -f $build/CMakeCache.txt ]] &&
    ! grep -qxF "CMAKE_TOOLCHAIN_FILE:FILEPATH=${configure[0]#-DCMAKE_TOOLCHAIN_FILE=}" \
        "$build/CMakeCache.txt"; then
    fresh=(--fresh)
fi
cmake "${fresh[@]}" -S "$root" -B "$build" -G Ninja "${configure[@]}" \
    -DTRELIN_SODIUM_PREFIX="$sodium" -DTRELIN_ARCHIVE_PREFIX="$archive" -DTRELIN_BUILD_BENCHMARKS=OFF -DTRELIN_WERROR=ON "$@" \
    >/dev/null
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

(cd "$build" && ctest --output-on-failure --parallel 2 --timeout 600)

if [[ -z $qt ]]; then
    echo "SKIPPED: trelin.exe, its GUI tests under wine and the installer: no Qt for Windows in"
    echo "  $qt_cache. 'scripts/windows-test.sh --with-qt' builds that Qt from Debian's source"
    echo "  first (once, 35 to 80 minutes on two cores), then runs all of it."
    exit 0
fi

echo "Windows: trelin.exe under wine and Xvfb"
bash "$root/tests/gui/run.sh" "$build/bin" --wine

echo "Windows: the installer"
"$root/scripts/windows-installer.sh" "$build"
bash "$root/tests/windows/installer.sh" "$build/trelin-setup.exe"
