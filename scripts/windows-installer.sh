#!/usr/bin/env bash
# Packs a Windows build into the installer BUILD_DIR/trelin-setup.exe with NSIS:
#
#     scripts/windows-installer.sh BUILD_DIR
#
# BUILD_DIR is a build of scripts/windows-test.sh that holds trelin.exe (built against a Qt for
# Windows). The programs go in stripped of their symbols.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:?usage: windows-installer.sh BUILD_DIR}")
"$root/scripts/setup.sh" nsis binutils-mingw-w64-x86-64

if [[ ! -f $build/bin/trelin.exe ]]; then
    echo "windows-installer.sh: no trelin.exe in $build/bin: build it with a Qt for Windows" \
        "(scripts/windows-test.sh --with-qt)" >&2
    exit 2
fi
version=$(sed -n 's/^project(TrelinAntivirus VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
files=$build/installer-files
rm -rf "$files"
mkdir -p "$files"
for program in trelin.exe trelin-scan.exe; do
    x86_64-w64-mingw32-strip -o "$files/$program" "$build/bin/$program"
done
cp "$build/bin/Trelin.db" "$build/bin/trelin.pub" "$build/bin/FileRecover.bat" "$files/"
makensis -V2 -DVERSION="$version" -DPROGRAM_DIR="$files" -DOUTFILE="$build/trelin-setup.exe" \
    "$root/data/windows/trelin.nsi"
echo "$build/trelin-setup.exe"
