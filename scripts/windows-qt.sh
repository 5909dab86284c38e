#!/usr/bin/env bash
# Builds a static Qt for 64-bit Windows from Debian's own qt6-base source, with only what the
# program uses (Core, Gui, Widgets, Test and the windows platform plugin), cross-compiled with
# the project's MinGW-w64 toolchain against the build machine's Qt tools of the same version:
#
#     scripts/windows-qt.sh [CACHE_DIR]
#
# CACHE_DIR (default ${XDG_CACHE_HOME:-~/.cache}/trelin) lies outside the repository and holds
# the source, the build (until it is installed) and the installed Qt; a later run reuses the
# installed Qt when its stamp (the Qt version, the options below and the toolchain file) still
# matches. Prints the installed Qt's folder last.
# The source comes through scripts/debian-source.sh: an apt configuration of its own, with
# deb-src entries for the machine's Debian suite; the system's sources are never touched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=$(realpath -m "${1:-${XDG_CACHE_HOME:-$HOME/.cache}/trelin}")

"$root/scripts/setup.sh" g++-mingw-w64-x86-64-posix qt6-base-dev-tools dpkg-dev xz-utils

version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
options=(
    -DBUILD_SHARED_LIBS=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
    -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF
    -DINPUT_opengl=no -DFEATURE_vulkan=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF
    -DFEATURE_xml=OFF -DFEATURE_testlib=ON -DFEATURE_widgets=ON -DFEATURE_gui=ON
    -DFEATURE_accessibility=ON -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF
    -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF -DFEATURE_icu=OFF
    -DFEATURE_fontconfig=OFF
    # Debian's source leaves out the tablet header (its licence allows no changes): no tablets.
    -DFEATURE_tabletevent=OFF
)
stamp="qt6-base $version $(printf '%s\n' "${options[@]}" | sha256sum | cut -c1-16) $(sha256sum "$root/cmake/mingw-w64-x86_64.cmake" | cut -c1-16)"
prefix="$cache/qt6-mingw-static"
if [[ -f $prefix/trelin-stamp && $(cat "$prefix/trelin-stamp") == "$stamp" ]]; then
    echo "Qt for Windows is built already: $prefix"
    echo "$prefix"
    exit 0
fi

# --- The source, exactly the version of the host tools --------------------------------------
src="$cache/qt6-source"
"$root/scripts/debian-source.sh" "$cache" qt6-base "$version" "$src" qtbase

# --- Configure, build, install ---------------------------------------------------------------
# The build folder stays until the install: a build that was cut off goes on where it stopped.
build="$cache/qt6-build"
started=$SECONDS
cmake -S "$src/qtbase" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++ "${options[@]}"
cmake --build "$build" --parallel "$(nproc)"
rm -rf "$prefix"
cmake --install "$build"
echo "$stamp" >"$prefix/trelin-stamp"
# The build folder (2.6 GB) has served once the Qt is installed.
rm -rf "$build"
echo "Qt for Windows built in $(((SECONDS - started) / 60)) min: $prefix"
echo "$prefix"
