#!/bin/sh
# FileRecover.sh - Trelin Antivirus: makes visible again what a virus hid on removable drives.
#
# It clears the hidden and system attributes of every file and folder on the FAT volumes
# (vfat, msdos) mounted for the user, with fatattr, and changes nothing else: no content, no
# name, no other attribute. The folders that Windows keeps hidden for itself at the root of a
# drive ("System Volume Information", the recycle bins) are left as they are.
#
# Usage: FileRecover.sh [MOUNT-POINT...]
#   Without arguments it works on every FAT volume mounted for the user: below /media/USER/ or
#   /run/media/USER/, where desktops mount removable drives, or mounted with the user as owner
#   (the mount option uid=). With arguments it works on those mount points, each of which must
#   be a mounted FAT volume.
#
# Trelin Antivirus starts it with no terminal: what it did is told in a desktop notification
# and written to ~/Trelin-FileRecover.log. When no notification can be shown (notify-send is
# missing or fails), the one-line summary goes to standard output instead, and Trelin Antivirus
# shows it when the script ends.
# FILERECOVER_MOUNTS names another mount table in the format of /proc/self/mounts.
#
# Exit status: 0 when everything it found was made visible, 1 when something could not be,
# 2 when fatattr is missing.

LC_ALL=C
export LC_ALL

mount_table=${FILERECOVER_MOUNTS:-/proc/self/mounts}
case $mount_table in
/*) ;;
*) mount_table=$(pwd)/$mount_table ;;
esac
log_file=
if [ -n "${HOME:-}" ] && [ -d "$HOME" ]; then
    log_file=$HOME/Trelin-FileRecover.log
fi
user_id=$(id -u)
user_name=$(id -un)
volumes=0
changed=0
failed=0

log() {
    if [ -n "$log_file" ]; then
        printf '%s\n' "$1" >>"$log_file"
    fi
}

# Tells the outcome: in a notification, or on standard output where none can be shown.
tell() {
    if ! command -v notify-send >/dev/null 2>&1 ||
        ! notify-send "Trelin Antivirus" "$1" </dev/null >/dev/null 2>&1; then
        printf '%s\n' "$1"
    fi
}

# A field of the mount table with its octal escapes (\040 for a blank) decoded.
unescape() {
    printf '%b' "$(printf '%s' "$1" | sed 's/\\\([0-7][0-7][0-7]\)/\\0\1/g')"
}

is_fat() {
    case $1 in
    vfat | msdos) return 0 ;;
    esac
    return 1
}

# Whether a mount point with these options belongs to the user.
is_for_user() {
    case $1 in
    "/media/$user_name/"* | "/run/media/$user_name/"*) return 0 ;;
    esac
    case ",$2," in
    *",uid=$user_id,"*) return 0 ;;
    esac
    return 1
}

# Clears the hidden and system attributes below one mounted FAT volume.
recover_volume() {
    volume=$1
    volumes=$((volumes + 1))
    log "Drive: $volume"
    if ! cd "$volume" 2>/dev/null; then
        log "  Gagal membuka drive ini."
        failed=$((failed + 1))
        return
    fi
    # fatattr lists each entry as eight attribute letters (rhsvda67, a blank where one is not
    # set), a blank and the name. FAT names cannot hold a line break, so a line is an entry.
    # Names are given as ./NAME, so none can be taken for an attribute change.
    # shellcheck disable=SC2016 # "$RECYCLE.BIN" is a folder's name, not a variable
    listing=$(find . -xdev -mindepth 1 \
        \( -ipath './System Volume Information' -o -ipath './$RECYCLE.BIN' \
        -o -ipath './RECYCLER' -o -ipath './RECYCLED' \) -prune \
        -o -exec fatattr {} + 2>/dev/null)
    while IFS= read -r line; do
        name=${line#?????????}
        attributes=${line%"$name"}
        if [ -z "$name" ] || [ "$attributes" = "$line" ]; then
            continue
        fi
        case $attributes in
        ?h* | ??s*) ;;
        *) continue ;;
        esac
        if fatattr -hs "$name" >/dev/null 2>&1; then
            changed=$((changed + 1))
            log "  Ditampilkan: $volume/${name#./}"
        else
            failed=$((failed + 1))
            log "  Gagal ditampilkan: $volume/${name#./}"
        fi
    done <<EOF
$listing
EOF
    cd / || :
}

# The FAT volumes of the mount table that belong to the user.
recover_user_volumes() {
    while read -r _ mount_point fs_type options _ <&3; do
        mount_point=$(unescape "$mount_point")
        if is_fat "$fs_type" && is_for_user "$mount_point" "$options"; then
            recover_volume "$mount_point"
        fi
    done 3<"$mount_table"
}

# The mount points given, each only when the mount table lists it as a FAT volume.
recover_named_volumes() {
    for wanted in "$@"; do
        if [ "$wanted" != / ]; then
            wanted=${wanted%/}
        fi
        found=
        while read -r _ mount_point fs_type _ <&3; do
            mount_point=$(unescape "$mount_point")
            if [ "$mount_point" = "$wanted" ] && is_fat "$fs_type"; then
                found=yes
            fi
        done 3<"$mount_table"
        if [ -n "$found" ]; then
            recover_volume "$wanted"
        else
            log "Bukan drive FAT yang terpasang: $wanted"
            failed=$((failed + 1))
        fi
    done
}

log "=== Trelin Antivirus FileRecover, $(date '+%Y-%m-%d %H:%M:%S') ==="

if ! command -v fatattr >/dev/null 2>&1; then
    message="Program fatattr tidak ditemukan, tidak ada yang diubah. Pasang paket fatattr."
    log "$message"
    tell "$message"
    exit 2
fi

if [ "$#" -gt 0 ]; then
    recover_named_volumes "$@"
else
    recover_user_volumes
fi

if [ "$volumes" -eq 0 ] && [ "$failed" -eq 0 ]; then
    message="Tidak ada drive FAT yang terpasang, tidak ada yang diubah."
elif [ "$changed" -eq 0 ] && [ "$failed" -eq 0 ]; then
    message="Tidak ada file atau folder tersembunyi di drive FAT, tidak ada yang diubah."
else
    message="$changed file/folder yang disembunyikan ditampilkan kembali."
    if [ "$failed" -gt 0 ]; then
        message="$message $failed gagal."
    fi
fi
log "$message"
if [ -n "$log_file" ]; then
    message="$message Rincian: $log_file"
fi
tell "$message"

if [ "$failed" -gt 0 ]; then
    exit 1
fi
exit 0
