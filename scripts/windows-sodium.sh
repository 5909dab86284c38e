#!/usr/bin/env bash
# Builds a static libsodium for 64-bit Windows from Debian's own libsodium source (the version
# of the build machine's libsodium-dev, with Debian's patches), cross-compiled with the MinGW-w64
# compiler of the project's toolchain file (the posix-thread one):
#
#     scripts/windows-sodium.sh [CACHE_DIR]
#
# CACHE_DIR (default ${XDG_CACHE_HOME:-~/.cache}/trelin) lies outside the repository and holds
# the source, the build (until it is installed) and the installed library in
# CACHE_DIR/libsodium-mingw; a later run reuses it when its stamp (the version, the options
# below, the toolchain file and the compiler's version) still matches. Prints the installed
# library's folder last: scripts/windows-test.sh hands it to CMake as TRELIN_SODIUM_PREFIX.
# The source comes through scripts/debian-source.sh, with an apt configuration of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=$(realpath -m "${1:-${XDG_CACHE_HOME:-$HOME/.cache}/trelin}")

# Debian's source is upstream's git tree: no configure script until autoreconf makes one.
"$root/scripts/setup.sh" g++-mingw-w64-x86-64-posix libsodium-dev dpkg-dev autoconf automake \
    libtool make

host=x86_64-w64-mingw32
compiler=$host-gcc-posix
version=$(dpkg-query -W -f='${Version}' libsodium-dev)
options=(
    "--host=$host" --disable-shared --enable-static --disable-dependency-tracking
    # Stack protection would need MinGW's libssp linked into every program.
    --disable-ssp
)
stamp="libsodium $version $(printf '%s\n' "${options[@]}" | sha256sum | cut -c1-16) $(sha256sum "$root/cmake/mingw-w64-x86_64.cmake" | cut -c1-16) $(dpkg-query -W -f='${Version}' gcc-mingw-w64-x86-64-posix)"
prefix="$cache/libsodium-mingw"
if [[ -f $prefix/trelin-stamp && $(cat "$prefix/trelin-stamp") == "$stamp" ]]; then
    echo "libsodium for Windows is built already: $prefix"
    echo "$prefix"
    exit 0
fi

started=$SECONDS
src="$cache/libsodium-source"
"$root/scripts/debian-source.sh" "$cache" libsodium "$version" "$src" libsodium
if [[ ! -x $src/libsodium/configure ]]; then
    (cd "$src/libsodium" && autoreconf -fi >/dev/null 2>&1)
fi

build="$cache/libsodium-build"
rm -rf "$build"
mkdir -p "$build"
(
    cd "$build"
    "$src/libsodium/configure" "${options[@]}" --prefix="$prefix" CC="$compiler" \
        CFLAGS="-O2" >configure.log 2>&1 || { tail -n 40 configure.log >&2; exit 1; }
    make -j"$(nproc)" >make.log 2>&1 || { tail -n 40 make.log >&2; exit 1; }
    rm -rf "$prefix"
    make install >install.log 2>&1 || { tail -n 40 install.log >&2; exit 1; }
)
[[ -f $prefix/lib/libsodium.a && -f $prefix/include/sodium.h ]] || {
    echo "windows-sodium.sh: no libsodium.a in $prefix after the install" >&2
    exit 1
}
echo "$stamp" >"$prefix/trelin-stamp"
rm -rf "$build"
echo "libsodium for Windows built in $((SECONDS - started)) s: $prefix"
echo "$prefix"
