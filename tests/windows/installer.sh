#!/usr/bin/env bash
# The Windows installer under wine, silently, as an administrator's script would run it:
#     tests/windows/installer.sh SETUP_EXE        (WINEPREFIX names the wine folder to use)
# Installs with /S; checks the program folder, the Start-menu shortcuts, the uninstall entry and
# Explorer's "Pindai dengan Trelin Antivirus" of folders and drives;
# scans a folder holding the EICAR test file with the installed trelin-scan.exe, which must find
# it with the installed database; uninstalls with /S and checks that everything the installer
# put down is gone (the Explorer entries too) while a file of the user's in the program folder and C:\Karantina stay.
set -euo pipefail

setup=$(realpath "${1:?usage: installer.sh SETUP_EXE}")
: "${WINEPREFIX:?the wine folder to install into}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine64 || command -v wine)

program_folder="$WINEPREFIX/drive_c/Program Files/Trelin Antivirus"
menu_folder="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Trelin Antivirus"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TrelinAntivirus'
installed=(trelin.exe trelin-scan.exe Trelin.db trelin.pub FileRecover.bat Uninstall.exe)
shortcuts=("Trelin Antivirus.lnk" "Uninstall Trelin Antivirus.lnk")
scan_keys=('HKCR\Directory\shell\TrelinAntivirus' 'HKCR\Drive\shell\TrelinAntivirus')

work=$(mktemp -d "${TMPDIR:-/tmp}/trelin-installer.XXXXXX")
trap 'wineserver -k >/dev/null 2>&1 || :; rm -rf "$work"' EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# Runs a Windows program and waits until it and everything it started have ended: the
# uninstaller copies itself away and goes on from there after the first process ends.
run_and_settle() {
    local code=0
    "$wine" "$@" || code=$?
    wineserver -w
    return "$code"
}

if [[ -e $program_folder ]]; then
    fail "a program folder is there before the install: $program_folder"
fi
mkdir -p "$WINEPREFIX/drive_c/Karantina"
kept_quarantine=$(mktemp "$WINEPREFIX/drive_c/Karantina/kept.XXXXXX")

run_and_settle "$setup" /S || fail "the installer ended with $?"
for file in "${installed[@]}"; do
    [[ -f $program_folder/$file ]] || fail "not installed: $file"
done
for shortcut in "${shortcuts[@]}"; do
    [[ -f $menu_folder/$shortcut ]] || fail "no Start-menu shortcut: $shortcut"
done
"$wine" reg query "$uninstall_key" /v UninstallString >"$work/uninstall-entry" 2>&1 ||
    fail "no uninstall entry: $(cat "$work/uninstall-entry")"

for key in "${scan_keys[@]}"; do
    "$wine" reg query "$key" /ve >"$work/entry" 2>&1 || fail "no Explorer entry $key: $(cat "$work/entry")"
    grep -q 'Pindai dengan Trelin Antivirus' "$work/entry" || fail "$key reads: $(cat "$work/entry")"
    "$wine" reg query "$key\command" /ve >"$work/command" 2>&1 || fail "no command under $key"
    # The program quoted, and the folder as one quoted argument of its own.
    grep -qF '"C:\Program Files\Trelin Antivirus\trelin.exe" "%1"' "$work/command" ||
        fail "$key runs: $(cat "$work/command")"
done

mkdir -p "$work/scan/sub"
# shellcheck disable=SC2016 # EICAR's bytes, no expansion
printf '%s' 'X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*' \
    >"$work/scan/sub/eicar.com"
printf 'nothing here\n' >"$work/scan/clean.txt"
scan_code=0
"$wine" "$program_folder/trelin-scan.exe" "$(winepath -w "$work/scan")" >"$work/scan.out" 2>&1 ||
    scan_code=$?
# 1: something was found and nothing went wrong.
if ((scan_code != 1)) || ! grep -q 'eicar.com' "$work/scan.out"; then
    cat "$work/scan.out" >&2
    fail "the installed trelin-scan.exe did not find the EICAR file (exit code $scan_code)"
fi

printf 'mine\n' >"$program_folder/notes.txt"
run_and_settle "$program_folder/Uninstall.exe" /S || fail "the uninstaller ended with $?"
for file in "${installed[@]}"; do
    [[ ! -e $program_folder/$file ]] || fail "left after the uninstall: $file"
done
[[ -f $program_folder/notes.txt ]] || fail "the uninstaller removed a file it did not install"
rm "$program_folder/notes.txt"
rmdir "$program_folder"
[[ ! -e $menu_folder ]] || fail "the Start-menu folder is left: $(ls -A "$menu_folder")"
if "$wine" reg query "$uninstall_key" >/dev/null 2>&1; then
    fail "the uninstall entry is left"
fi
for key in "${scan_keys[@]}"; do
    if "$wine" reg query "$key" >/dev/null 2>&1; then
        fail "the Explorer entry is left: $key"
    fi
done
[[ -f $kept_quarantine ]] || fail "the uninstaller touched C:\\Karantina"
rm "$kept_quarantine"
echo "installer test passed: installed, found EICAR, uninstalled"
