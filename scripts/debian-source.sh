#!/usr/bin/env bash
# Fetches one of Debian's source packages, exactly the version asked for, and unpacks it with
# Debian's patches applied:
#
#     scripts/debian-source.sh CACHE_DIR PACKAGE VERSION SOURCE_DIR NAME
#
# The tree is SOURCE_DIR/NAME. A later run with the same version finds it complete and does
# nothing; another version replaces it. The source comes through an apt configuration of this
# script's own in CACHE_DIR/apt, with deb-src entries for the machine's Debian suite (its
# updates and security updates too); the system's sources are never touched. Used by
# scripts/windows-qt.sh (qt6-base), scripts/windows-sodium.sh (libsodium) and
# scripts/windows-archive.sh (libarchive, xz-utils, bzip2, libzstd).
set -euo pipefail
if (($# != 5)); then
    echo "usage: $0 CACHE_DIR PACKAGE VERSION SOURCE_DIR NAME" >&2
    exit 2
fi
cache=$1 package=$2 version=$3 src=$4 name=$5

if [[ -f $src/.complete-$version && -d $src/$name ]]; then
    exit 0
fi

apt_dir="$cache/apt"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/archives/partial"
# The one list both scripts share (the Qt script's own list of before goes).
rm -f "$apt_dir/sources.list.d/qt-source.sources"
# shellcheck source=/dev/null # the machine's own release file
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
cat >"$apt_dir/sources.list.d/debian-source.sources" <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite $suite-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: $suite-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
apt_options=(
    -o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir"
    -o "Dir::Cache::archives=$apt_dir/archives" -o "APT::Sandbox::User=root"
)
rm -rf "$src"
mkdir -p "$src"
apt-get "${apt_options[@]}" update
# The archive keeps only the newest revision of a suite: a machine that has not taken a security
# update yet gets the newest Debian revision of the same upstream version, said so.
fetched=$version
versions=$(apt-cache "${apt_options[@]}" showsrc "$package" | sed -n 's/^Version: //p')
if ! grep -qxF "$version" <<<"$versions"; then
    fetched=$(grep -F "${version%-*}-" <<<"$versions" | sort -V | tail -n 1 || true)
    if [[ -z $fetched ]]; then
        echo "debian-source.sh: Debian has no source of $package $version" >&2
        exit 1
    fi
    echo "debian-source.sh: $package $version is no longer in the archive; taking $fetched" >&2
fi
(cd "$src" && apt-get "${apt_options[@]}" source --download-only "$package=$fetched")
# apt has checked the files against the signed Sources index; the .dsc's own signature would
# need a keyring that is not installed.
(cd "$src" && dpkg-source --no-check -x ./*.dsc "$name")
touch "$src/.complete-$version"
