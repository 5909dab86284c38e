#!/usr/bin/env bash
# The user's step for the file managers that read no system-wide entry, as a user runs it:
#     user_step.sh SCRIPT        (data/filemanagers/pasang-menu-berkas.sh)
# In a home folder of the test's own: the Thunar action and the Nautilus script are added once
# however often it runs, the uca.xml stays well-formed XML and keeps the actions already in it,
# the Nautilus script hands hostile names to trelin as its arguments, a planted link is never
# written through, another file of that name is left alone, and --hapus takes out only ours.
set -euo pipefail
script=$(realpath "${1:?usage: user_step.sh SCRIPT}")
work=$(mktemp -d "${TMPDIR:-/tmp}/trelin-user-step.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}
fresh_home() {
    home=$work/home-$1
    mkdir -p "$home"
    chmod 755 "$home"
}
run_step() { env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home" sh "$script" "$@"; }
uca() { echo "$home/.config/Thunar/uca.xml"; }
nautilus_script() { echo "$home/.local/share/nautilus/scripts/Pindai dengan Trelin Antivirus"; }
well_formed() { python3 -c 'import sys, xml.etree.ElementTree as t; t.parse(sys.argv[1])' "$1"; }
our_actions() { grep -c '<unique-id>trelin-pindai-dengan-trelin-antivirus</unique-id>' "$1" || :; }

# Twice in a fresh home: one entry each.
fresh_home twice
run_step >/dev/null || fail "twice: the first run ended with an error"
run_step >/dev/null || fail "twice: the second run ended with an error"
[[ $(our_actions "$(uca)") == 1 ]] || fail "twice: $(our_actions "$(uca)") Thunar actions, wanted 1"
well_formed "$(uca)" || fail "twice: uca.xml is not well-formed"
grep -qx '	<command>trelin %F</command>' "$(uca)" || fail "twice: the Thunar command is not 'trelin %F'"
[[ -x $(nautilus_script) ]] || fail "twice: no executable Nautilus script"

# The Nautilus script passes each selected name as one argument, whatever it holds.
mkdir -p "$work/bin"
# shellcheck disable=SC2016 # a script's text, expanded when it runs
printf '#!/bin/sh\nfor a in "$@"; do printf "[%%s]\\n" "$a"; done\n' >"$work/bin/trelin"
chmod 755 "$work/bin/trelin"
# shellcheck disable=SC2016 # a name that would run a command if a shell read it
names=(--help '-x' 'a b' '$(touch pwned)' "semi;colon" $'line\nfeed')
(cd "$work" && PATH="$work/bin:$PATH" "$(nautilus_script)" "${names[@]}") >"$work/arguments"
expected=$(printf '[%s]\n' -- "${names[@]}")
[[ $(<"$work/arguments") == "$expected" ]] || fail "nautilus: the arguments came as: $(<"$work/arguments")"
[[ ! -e $work/pwned ]] || fail "nautilus: a name ran as a command"

# A uca.xml of the user's own keeps its actions, and gets ours once.
fresh_home kept
mkdir -p "$home/.config/Thunar"
cat >"$(uca)" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<actions>
<action>
	<name>Buka terminal di sini</name>
	<unique-id>mine-1</unique-id>
	<command>exo-open --launch TerminalEmulator</command>
	<patterns>*</patterns>
	<directories/>
</action>
</actions>
XML
run_step >/dev/null || fail "kept: ended with an error"
grep -q '<unique-id>mine-1</unique-id>' "$(uca)" || fail "kept: the user's action is gone"
[[ $(our_actions "$(uca)") == 1 ]] || fail "kept: ours is not there once"
well_formed "$(uca)" || fail "kept: uca.xml is not well-formed"
run_step --hapus >/dev/null || fail "kept: --hapus ended with an error"
grep -q '<unique-id>mine-1</unique-id>' "$(uca)" || fail "kept: --hapus took the user's action"
[[ $(our_actions "$(uca)") == 0 ]] || fail "kept: --hapus left ours"
well_formed "$(uca)" || fail "kept: uca.xml is not well-formed after --hapus"
[[ ! -e $(nautilus_script) ]] || fail "kept: --hapus left the Nautilus script"

# Links planted where the files go: refused, and nothing written where they lead.
for planted in uca-file thunar-folder nautilus-file; do
    fresh_home "$planted"
    victim=$work/victim-$planted
    printf 'keep me\n' >"$victim"
    mkdir -p "$home/.config/Thunar" "$home/.local/share/nautilus/scripts"
    case $planted in
    uca-file) ln -s "$victim" "$(uca)" ;;
    thunar-folder) rmdir "$home/.config/Thunar" && mkdir "$work/victim-folder" &&
        ln -s "$work/victim-folder" "$home/.config/Thunar" ;;
    nautilus-file) ln -s "$victim" "$(nautilus_script)" ;;
    esac
    if run_step >/dev/null 2>"$work/err"; then
        fail "$planted: a planted link was not refused"
    fi
    grep -q 'pasang-menu-berkas.sh: ' "$work/err" || fail "$planted: no message: $(<"$work/err")"
    [[ $(<"$victim") == "keep me" ]] || fail "$planted: written through the link"
    [[ ! -e $work/victim-folder/uca.xml ]] || fail "$planted: written into the linked folder"
    rm -rf "$work/victim-folder"
done

# A folder other users may write to is refused.
fresh_home shared
mkdir -p "$home/.config/Thunar"
chmod 777 "$home/.config/Thunar"
if run_step >/dev/null 2>&1; then
    fail "shared: a folder others may write to was used"
fi
[[ ! -e $(uca) ]] || fail "shared: uca.xml written"

# Another script of that name is the user's: left alone, with a message.
fresh_home other-script
mkdir -p "$home/.local/share/nautilus/scripts"
printf '#!/bin/sh\necho mine\n' >"$(nautilus_script)"
if run_step >/dev/null 2>&1; then
    fail "other-script: no error for a file it would replace"
fi
grep -q 'echo mine' "$(nautilus_script)" || fail "other-script: the user's script was replaced"
run_step --hapus >/dev/null 2>&1 || :
grep -q 'echo mine' "$(nautilus_script)" || fail "other-script: --hapus removed the user's script"

((failures == 0)) || exit 1
echo "user step passed"
