#!/usr/bin/env bash
# Installs the Debian packages that building and testing Trelin Antivirus need, only the ones
# that are missing, so a second run costs nothing:
#     scripts/setup.sh [PACKAGE...]
# Packages named on the command line are installed with them, the same way.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    libdeflate-dev  # CRC-32
    libssl-dev      # libcrypto: MD5, SHA-1 and SHA-256 of the hash signatures
    libsodium-dev   # Ed25519 and BLAKE2b: the minisign signatures of a new signature database
    libarchive-dev  # the archive reader: zip, 7z, RAR, tar, cab and the compressed streams
    libbz2-dev      # a bzip2 stream of several blocks, decoded a block a thread
    libarchive-tools 7zip zip gcab  # the archive tests make their archives with bsdtar, 7zz, zip, gcab
    minisign        # the tests check signatures against the real tool, both ways
    libcli11-dev    # trelin-scan's command line
    nlohmann-json3-dev  # the scan records and trelin-scan --json: JSON Lines written and read
    libgtest-dev libgmock-dev
    libbenchmark-dev  # the microbenchmarks, which CI builds
    qt6-base-dev libgl-dev  # the windows
    qt6-svg-dev         # the desktop icon's SVG, drawn at build time
    scdoc               # the manual pages
    fonts-wine fonts-liberation2  # Tahoma, MS Sans Serif and Arial metrics for the layouts
    fonts-dejavu-extra  # DejaVu Sans Condensed Bold: bold text with Tahoma Bold's widths
    desktop-file-utils  # desktop-file-validate: the desktop entry's test
    xdg-utils           # xdg-open: the update site and the download page in the browser
    fatattr             # FileRecover.sh: hidden and system attributes on FAT drives
    libnotify-bin       # FileRecover.sh: notify-send tells the user what it did
    dosfstools mtools   # the FAT image the tests of FileRecover.sh work on
    xvfb openbox xdotool x11-utils  # the GUI test: the real program under an X server
    dbus-daemon         # the notifier's tests: a session bus of their own
    "$@"
)

# Hyperscan, the multi-pattern matcher, is built for x86-64 only; elsewhere the portable
# search serves.
if [[ $(dpkg --print-architecture) == amd64 ]]; then
    packages+=(libhyperscan-dev)
fi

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
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi
