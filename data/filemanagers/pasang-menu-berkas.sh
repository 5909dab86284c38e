#!/bin/sh
# Adds "Pindai dengan Trelin Antivirus" to the file managers that read no system-wide entry,
# for the user who runs it: Thunar (a custom action in ~/.config/Thunar/uca.xml) and Nautilus
# (a script in ~/.local/share/nautilus/scripts). With --hapus it takes them out again.
#     pasang-menu-berkas.sh [--hapus]
# It writes only into real folders of the user's own and never through a symbolic link: each
# file is written whole under a fresh name made beside it, then renamed over the old name.
set -eu

action_id=trelin-pindai-dengan-trelin-antivirus
entry_name='Pindai dengan Trelin Antivirus'
config_home=${XDG_CONFIG_HOME:-$HOME/.config}
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
thunar_folder=$config_home/Thunar
nautilus_folder=$data_home/nautilus/scripts
marker='# Dipasang oleh pasang-menu-berkas.sh dari Trelin Antivirus.'

say() { printf '%s\n' "$*"; }
refuse() {
    printf 'pasang-menu-berkas.sh: %s\n' "$*" >&2
    exit 1
}

remove=no
case ${1:-} in
'') ;;
--hapus) remove=yes ;;
-h | --help)
    say "Pakai: pasang-menu-berkas.sh [--hapus]"
    say "Menambahkan \"$entry_name\" ke menu Thunar dan Nautilus milik Anda; --hapus membuangnya."
    exit 0
    ;;
*) refuse "pilihan tidak dikenal: $1 (lihat --help)" ;;
esac

# A folder of the user's own: made when missing, else a real folder (no link) that the user
# owns; anything else is refused.
own_folder() {
    if [ ! -e "$1" ] && [ ! -L "$1" ]; then
        mkdir -p -- "$1"
    fi
    if [ -L "$1" ] || [ ! -d "$1" ]; then
        refuse "bukan folder biasa (mungkin tautan simbolik): $1"
    fi
    [ -O "$1" ] || refuse "folder ini bukan milik Anda: $1"
    # Another user who may write here could swap a file for a link between a check and a read.
    if [ -n "$(find "$1" -maxdepth 0 -perm /022)" ]; then
        refuse "folder ini dapat ditulis pengguna lain: $1"
    fi
}

# A file that may be read and replaced: missing, or a regular file of the user's own that is
# no link.
own_file_or_none() {
    if [ -L "$1" ]; then
        refuse "tautan simbolik, tidak disentuh: $1"
    fi
    if [ -e "$1" ]; then
        [ -f "$1" ] || refuse "bukan file biasa: $1"
        [ -O "$1" ] || refuse "file ini bukan milik Anda: $1"
    fi
}

# Replaces $2 with what stdin gives, through a new file in the same folder: the rename takes
# the place of whatever is there (a link planted meanwhile included) and writes through none.
replace_file() {
    folder=$1
    target=$2
    mode=$3
    temporary=$(mktemp -- "$folder/.trelin-XXXXXXXX")
    if ! cat >"$temporary" || ! chmod "$mode" -- "$temporary" ||
        ! mv -f -T -- "$temporary" "$target"; then
        rm -f -- "$temporary"
        refuse "tidak dapat menulis: $target"
    fi
}

# Thunar's custom action: its command gets the selected paths quoted by Thunar itself.
thunar_action() {
    cat <<XML
<action>
	<icon>example.trelin.Antivirus</icon>
	<name>$entry_name</name>
	<submenu></submenu>
	<unique-id>$action_id</unique-id>
	<command>trelin %F</command>
	<description>Periksa folder dan file yang dipilih dari virus</description>
	<range></range>
	<patterns>*</patterns>
	<directories/>
	<audio-files/>
	<image-files/>
	<other-files/>
	<text-files/>
	<video-files/>
</action>
XML
}

# uca.xml without the action of ours: each <action> element is held until its end, and left
# out when it carries our id.
without_our_action() {
    awk -v id="<unique-id>$action_id</unique-id>" '
        /<action>/ { holding = 1; block = ""; ours = 0 }
        holding { block = block $0 "\n"; if (index($0, id)) ours = 1 }
        !holding { print }
        /<\/action>/ && holding { holding = 0; if (!ours) printf "%s", block }
    ' "$1"
}

thunar() {
    file=$thunar_folder/uca.xml
    if [ "$remove" = yes ]; then
        [ -d "$thunar_folder" ] && [ ! -L "$thunar_folder" ] || return 0
        own_file_or_none "$file"
        if [ -f "$file" ] && grep -qF "$action_id" "$file"; then
            without_our_action "$file" | replace_file "$thunar_folder" "$file" 600
            say "Thunar: \"$entry_name\" dibuang dari $file"
        fi
        return 0
    fi
    own_folder "$thunar_folder"
    own_file_or_none "$file"
    source=$file
    if [ ! -e "$file" ]; then
        # The user's file takes the place of the system's: start from the system's actions.
        source=/etc/xdg/Thunar/uca.xml
        if [ ! -f "$source" ] || ! grep -q '</actions>' "$source"; then
            source=
        fi
    elif grep -qF "$action_id" "$file"; then
        say "Thunar: \"$entry_name\" sudah ada di $file"
        return 0
    fi
    if [ -n "$source" ]; then
        grep -q '</actions>' "$source" ||
            refuse "tidak mengerti isi $source: tidak ada </actions>"
        action=$(thunar_action)
        awk -v action="$action" '
            { lines[NR] = $0; if ($0 ~ /<\/actions>/) last = NR }
            END {
                for (i = 1; i <= NR; i++) {
                    if (i == last) {
                        n = index(lines[i], "</actions>")
                        printf "%s%s\n%s\n", substr(lines[i], 1, n - 1), action, substr(lines[i], n)
                    } else print lines[i]
                }
            }' "$source" | replace_file "$thunar_folder" "$file" 600
    else
        {
            say '<?xml version="1.0" encoding="UTF-8"?>'
            say '<actions>'
            thunar_action
            say '</actions>'
        } | replace_file "$thunar_folder" "$file" 600
    fi
    say "Thunar: \"$entry_name\" ditambahkan ke $file"
}

# Nautilus hands a script the selected files as its arguments.
nautilus() {
    file=$nautilus_folder/$entry_name
    if [ "$remove" = yes ]; then
        [ -d "$nautilus_folder" ] && [ ! -L "$nautilus_folder" ] || return 0
        own_file_or_none "$file"
        if [ -f "$file" ] && grep -qxF "$marker" "$file"; then
            rm -f -- "$file"
            say "Nautilus: \"$entry_name\" dibuang dari $nautilus_folder"
        fi
        return 0
    fi
    own_folder "$nautilus_folder"
    own_file_or_none "$file"
    if [ -e "$file" ] && ! grep -qxF "$marker" "$file"; then
        refuse "sudah ada file lain dengan nama itu, tidak ditimpa: $file"
    fi
    {
        say '#!/bin/sh'
        say "$marker"
        say 'exec trelin -- "$@"'
    } | replace_file "$nautilus_folder" "$file" 755
    say "Nautilus: \"$entry_name\" ditambahkan ke $nautilus_folder"
}

thunar
nautilus
