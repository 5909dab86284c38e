#!/usr/bin/env bash
# Builds a static libarchive for 64-bit Windows, with the decompressors it reads through, from
# Debian's own source packages (the versions of the build machine's packages, with Debian's
# patches), cross-compiled with the MinGW-w64 compiler of the project's toolchain file:
#
#     scripts/windows-archive.sh [CACHE_DIR]
#
# zlib is Debian's MinGW build (libz-mingw-w64-dev); bzip2, liblzma (xz-utils) and libzstd are
# built here from Debian's sources, then libarchive's library alone (no bsdtar, bsdcpio, tests or
# manual pages). Everything lands in CACHE_DIR/libarchive-mingw (CACHE_DIR defaults to
# ${XDG_CACHE_HOME:-~/.cache}/trelin, outside the repository); a later run reuses it when its
# stamp (the versions, the options below, the toolchain file, the compiler's version) still
# matches. Prints the installed folder last: scripts/windows-test.sh hands it to CMake as
# TRELIN_ARCHIVE_PREFIX. The sources come through scripts/debian-source.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=$(realpath -m "${1:-${XDG_CACHE_HOME:-$HOME/.cache}/trelin}")

"$root/scripts/setup.sh" g++-mingw-w64-x86-64-posix libz-mingw-w64-dev libarchive-dev \
    liblzma-dev libbz2-dev libzstd1 dpkg-dev cmake ninja-build make

host=x86_64-w64-mingw32
compiler=$host-gcc-posix
jobs=$(nproc)
toolchain=$root/cmake/mingw-w64-x86_64.cmake

# Debian's source package and the version of the build machine's library of each.
source_version() { dpkg-query -W -f='${source:Version}' "$1"; }
archive_version=$(source_version libarchive-dev)
xz_version=$(source_version liblzma-dev)
bzip2_version=$(source_version libbz2-dev)
zstd_version=$(source_version libzstd1)

# Only the library: the programs, tests and documents would double the build's time. Readers
# only need what reads (decompression, the Windows CNG for zip's AES); no XML (xar), no
# OpenSSL, no iconv (names stay the bytes stored).
archive_options=(
    -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF
    -DENABLE_COVERAGE=OFF -DENABLE_WERROR=OFF
    -DENABLE_ZLIB=ON -DENABLE_BZip2=ON -DENABLE_LZMA=ON -DENABLE_ZSTD=ON -DENABLE_CNG=ON
    -DENABLE_LZ4=OFF -DENABLE_LZO=OFF -DENABLE_LIBB2=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF
    -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_ICONV=OFF
    -DENABLE_ACL=OFF -DENABLE_XATTR=OFF -DENABLE_PCREPOSIX=OFF
)
xz_options=(
    "--host=$host" --disable-shared --enable-static --disable-dependency-tracking
    --disable-xz --disable-xzdec --disable-lzmadec --disable-lzmainfo --disable-lzma-links
    --disable-scripts --disable-doc --disable-nls --enable-threads=vista
)
stamp="libarchive $archive_version xz $xz_version bzip2 $bzip2_version zstd $zstd_version $(printf '%s\n' "${archive_options[@]}" "${xz_options[@]}" | sha256sum | cut -c1-16) $(sha256sum "$toolchain" | cut -c1-16) $(dpkg-query -W -f='${Version}' gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev | tr '\n' ' ')"
prefix="$cache/libarchive-mingw"
if [[ -f $prefix/trelin-stamp && $(cat "$prefix/trelin-stamp") == "$stamp" ]]; then
    echo "libarchive for Windows is built already: $prefix"
    echo "$prefix"
    exit 0
fi

started=$SECONDS
"$root/scripts/debian-source.sh" "$cache" libarchive "$archive_version" "$cache/libarchive-source" libarchive
"$root/scripts/debian-source.sh" "$cache" xz-utils "$xz_version" "$cache/xz-source" xz
"$root/scripts/debian-source.sh" "$cache" bzip2 "$bzip2_version" "$cache/bzip2-source" bzip2
"$root/scripts/debian-source.sh" "$cache" libzstd "$zstd_version" "$cache/zstd-source" zstd
fetched=$SECONDS

build="$cache/libarchive-build"
rm -rf "$build" "$prefix"
mkdir -p "$build" "$prefix/include" "$prefix/lib"
log="$build/build.log"
fail() { tail -n 40 "$log" >&2; echo "windows-archive.sh: $1 failed; the log is $log" >&2; exit 1; }

# bzip2: its seven library files, compiled as they are.
(
    cd "$cache/bzip2-source/bzip2"
    mkdir -p "$build/bzip2"
    for file in blocksort huffman crctable randtable compress decompress bzlib; do
        "$compiler" -O2 -D_FILE_OFFSET_BITS=64 -c "$file.c" -o "$build/bzip2/$file.o"
    done
    "$host-ar" rcs "$prefix/lib/libbz2.a" "$build"/bzip2/*.o
    cp bzlib.h "$prefix/include/"
) >>"$log" 2>&1 || fail bzip2

# liblzma: xz-utils' library without its programs.
(
    mkdir -p "$build/xz" && cd "$build/xz"
    "$cache/xz-source/xz/configure" "${xz_options[@]}" --prefix="$prefix" CC="$compiler" \
        CFLAGS="-O2"
    make -j"$jobs"
    make install
) >>"$log" 2>&1 || fail liblzma

# libzstd: the static library of its own makefile, single-threaded (libarchive reads one
# stream at a time).
(
    cd "$cache/zstd-source/zstd/lib"
    make -j"$jobs" libzstd.a CC="$compiler" AR="$host-ar" ZSTD_LEGACY_SUPPORT=0 \
        CFLAGS="-O2" BUILD_DIR="$build/zstd" >/dev/null
    cp libzstd.a "$prefix/lib/"
    cp zstd.h zstd_errors.h zdict.h "$prefix/include/"
    make clean >/dev/null
) >>"$log" 2>&1 || fail libzstd

# libarchive, found its libraries through the exact files (the toolchain file keeps CMake's
# searches inside the MinGW sysroot).
(
    cmake -S "$cache/libarchive-source/libarchive" -B "$build/libarchive" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_C_FLAGS="-DLZMA_API_STATIC" \
        "${archive_options[@]}" \
        -DBZIP2_INCLUDE_DIR="$prefix/include" -DBZIP2_LIBRARY_RELEASE="$prefix/lib/libbz2.a" \
        -DLIBLZMA_INCLUDE_DIR="$prefix/include" -DLIBLZMA_LIBRARY="$prefix/lib/liblzma.a" \
        -DZSTD_INCLUDE_DIR="$prefix/include" -DZSTD_LIBRARY="$prefix/lib/libzstd.a" \
        -DZLIB_INCLUDE_DIR="/usr/$host/include" -DZLIB_LIBRARY_RELEASE="/usr/$host/lib/libz.a"
    cmake --build "$build/libarchive" --parallel "$jobs" --target archive_static
    cp "$build/libarchive/libarchive/libarchive_static.a" "$prefix/lib/libarchive.a" ||
        cp "$build/libarchive/libarchive/libarchive.a" "$prefix/lib/libarchive.a"
    cp "$cache/libarchive-source/libarchive/libarchive/archive.h" \
        "$cache/libarchive-source/libarchive/libarchive/archive_entry.h" "$prefix/include/"
) >>"$log" 2>&1 || fail libarchive

for file in lib/libarchive.a lib/libbz2.a lib/liblzma.a lib/libzstd.a include/archive.h; do
    [[ -f $prefix/$file ]] || { echo "windows-archive.sh: no $file in $prefix" >&2; exit 1; }
done
echo "$stamp" >"$prefix/trelin-stamp"
rm -rf "$build"
echo "libarchive for Windows built in $((SECONDS - started)) s ($((SECONDS - fetched)) s of it compiling): $prefix"
echo "$prefix"
