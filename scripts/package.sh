#!/usr/bin/env bash
# Installs a built tree into a staging folder and checks it as a user and a packager would, then
# builds the Debian package and checks it:
#     scripts/package.sh [BUILD_DIR]
# The build folder should be a Release build (scripts/build.sh BUILD_DIR -DCMAKE_BUILD_TYPE=Release).
# The .deb is left in BUILD_DIR.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-"$root/build"}" && pwd)
"$root/scripts/setup.sh" desktop-file-utils appstream lintian file

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/stage

step() { printf '== %s\n' "$*"; }
fail() {
    printf 'package check failed: %s\n' "$*" >&2
    exit 1
}

step "install into a staging folder"
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
for file in usr/bin/trelin-scan usr/share/trelin/Trelin.db usr/share/trelin/trelin.pub \
    usr/share/trelin/FileRecover.sh \
    usr/share/man/man1/trelin-scan.1.gz; do
    [[ -e $stage/$file ]] || fail "not installed: /$file"
done
if [[ -e $build/bin/trelin ]]; then
    for file in usr/bin/trelin usr/share/applications/example.trelin.Antivirus.desktop \
        usr/share/metainfo/example.trelin.Antivirus.metainfo.xml \
        usr/share/icons/hicolor/48x48/apps/example.trelin.Antivirus.png \
        usr/share/icons/hicolor/scalable/apps/example.trelin.Antivirus.svg \
        usr/share/man/man1/trelin.1.gz usr/share/kio/servicemenus/example.trelin.Antivirus.scan.desktop \
        usr/share/nemo/actions/example.trelin.Antivirus.nemo_action \
        usr/share/trelin/pasang-menu-berkas.sh; do
        [[ -e $stage/$file ]] || fail "not installed: /$file"
    done
    step "validate the desktop entry and the metadata"
    desktop-file-validate "$stage/usr/share/applications/example.trelin.Antivirus.desktop"
    appstreamcli validate --no-net --pedantic \
        "$stage/usr/share/metainfo/example.trelin.Antivirus.metainfo.xml" >/dev/null ||
        appstreamcli validate --no-net "$stage/usr/share/metainfo/example.trelin.Antivirus.metainfo.xml"
    step "the file managers' entries as installed"
    python3 "$root/tests/filemanagers/entries.py" "$root" >/dev/null 2>&1 ||
        fail "the file managers' entries: python3 $root/tests/filemanagers/entries.py $root"
    for file in usr/share/kio/servicemenus/example.trelin.Antivirus.scan.desktop \
        usr/share/nemo/actions/example.trelin.Antivirus.nemo_action; do
        cmp -s "$stage/$file" "$root/data/filemanagers/$(basename "$file")" ||
            fail "/$file is not the file of data/filemanagers"
    done
    [[ -x $stage/usr/share/trelin/pasang-menu-berkas.sh ]] || fail "pasang-menu-berkas.sh cannot be run"
    bash "$root/tests/filemanagers/user_step.sh" "$stage/usr/share/trelin/pasang-menu-berkas.sh" >/dev/null ||
        fail "the installed pasang-menu-berkas.sh"
    step "trelin --help and --version open no window"
    version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$stage/usr/bin/trelin" --version) ||
        fail "trelin --version"
    [[ $version == "trelin "* ]] || fail "trelin --version printed: $version"
    help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$stage/usr/bin/trelin" --help) || fail "trelin --help"
    [[ $help == *trelin-scan* ]] || fail "trelin --help does not point to trelin-scan"
fi

step "the installed trelin-scan finds its database in the data folder"
tree=$work/tree
mkdir -p "$tree/sub"
printf '%s' 'X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*' >"$tree/sub/eicar.com"
set +e
HOME=$work/home "$stage/usr/bin/trelin-scan" "$tree" >"$work/scan.out" 2>"$work/scan.err"
code=$?
set -e
[[ $code == 1 ]] || fail "trelin-scan exit code $code, wanted 1: $(cat "$work/scan.err")"
grep -q "^EICAR-Test-File	$tree/sub/eicar.com	68	" "$work/scan.out" || fail "EICAR not reported"
step "an installed tree still works after it is moved"
mv "$stage/usr" "$work/moved"
set +e
HOME=$work/home "$work/moved/bin/trelin-scan" "$tree" >/dev/null 2>"$work/scan.err"
code=$?
set -e
[[ $code == 1 ]] || fail "moved: trelin-scan exit code $code, wanted 1: $(cat "$work/scan.err")"
mv "$work/moved" "$stage/usr"

step "build the Debian package"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/trelin_*.deb | head -1)
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb" >"$work/contents"
grep -q '\./usr/bin/trelin-scan$' "$work/contents" || fail "the package holds no trelin-scan"
grep -q '\./usr/share/trelin/Trelin.db$' "$work/contents" || fail "the package holds no Trelin.db"
if [[ -e $build/bin/trelin ]]; then
    for file in usr/share/kio/servicemenus/example.trelin.Antivirus.scan.desktop \
        usr/share/nemo/actions/example.trelin.Antivirus.nemo_action; do
        grep -q "\./$file\$" "$work/contents" || fail "the package holds no /$file"
    done
    grep -q '^-rwxr-xr-x .*\./usr/share/trelin/pasang-menu-berkas.sh$' "$work/contents" ||
        fail "the package holds no pasang-menu-berkas.sh that can be run"
fi

step "the package depends on every shared library its programs load"
# dpkg-shlibdeps gives these; a library a program starts to load (libsodium, once a program
# checks minisign signatures) must show up here without a change to the package's list.
depends=$(dpkg-deb -f "$deb" Depends)
for program in "$stage"/usr/bin/*; do
    libraries=$(ldd "$program")
    for soname in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        path=$(awk -v name="$soname" '$1 == name { print $3 }' <<<"$libraries")
        owner=
        if [[ -n $path ]]; then
            owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(realpath "$path")" 2>/dev/null || true)
            owner=${owner%%:*}
        fi
        [[ -n $owner ]] || fail "$(basename "$program") loads $soname, which no package holds"
        [[ ", $depends," == *", $owner "* || ", $depends," == *", $owner,"* ]] ||
            fail "$(basename "$program") loads $soname of $owner, which the package does not depend on"
    done
done

step "lintian"
# Errors and warnings fail the check.
lintian --tag-display-limit 0 --fail-on error,warning "$deb"
step "done: $deb"
