#!/usr/bin/env bash
# The real trelin under a real X server (Xvfb), driven with xdotool as a user would: once with
# the openbox window manager and once with none (under wine only with openbox).
#     tests/gui/run.sh BIN_DIR            the Linux program, trelin
#     tests/gui/run.sh BIN_DIR --wine     the Windows program, trelin.exe, under wine (WINEPREFIX)
# Each pass: the outdated-release notice at start, a scan of a folder typed into the folder
# dialog (its EICAR file found and quarantined), a scan of a folder holding a zip whose member
# is found (Karantina then takes the zip), every window of the menu and the update
# reminder opened and closed by its own button, the notice once after each close and never
# after a click on the main window while a window disables it, and Keluar. Under wine the
# scanned folder also holds a running program that the database lists, which the scan stops.
# GUI_TRACE=1 prints each case as it begins; GUI_SHOTS=FOLDER keeps a screenshot of each.
# Exits 77 (skipped) when Xvfb or xdotool is missing. Everything it starts ends with it.
set -euo pipefail

bin=$(cd "${1:?usage: run.sh BIN_DIR [--wine]}" && pwd)
wine=
platform=xcb
launcher=()
if [[ ${2:-} == --wine ]]; then
    wine=$(command -v wine64 || command -v wine || :)
    : "${WINEPREFIX:?--wine needs the WINEPREFIX of the build}"
    platform=windows
    launcher=("$wine")
fi
tools=(Xvfb xdotool)
if [[ -n ${2:-} && -z $wine ]]; then
    tools+=(wine)
fi
for tool in "${tools[@]}"; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: $tool is not installed (scripts/setup.sh installs it)"
        exit 77
    fi
done
program=$bin/trelin${wine:+.exe}
if [[ ! -f $program ]]; then
    echo "FAILED: no $program"
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/trelin-gui.XXXXXX")
xvfb_pid=
wm_pid=
app_pid=
sleeper_pid=
case_name="start"

stop() {
    local pid=$1
    if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || :
        wait "$pid" 2>/dev/null || :
    fi
}
cleanup() {
    stop "$app_pid"
    stop "$sleeper_pid"
    stop "$wm_pid"
    stop "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP PIPE

# Names the case under way; with GUI_TRACE set, also prints it with the seconds so far.
# With GUI_SHOTS naming a folder, the screen as the case begins is kept there (ImageMagick's
# import), and the screen at a failure.
shot_number=0
shot() {
    if [[ -n ${GUI_SHOTS:-} && -n ${DISPLAY:-} ]] && command -v import >/dev/null; then
        shot_number=$((shot_number + 1))
        mkdir -p "$GUI_SHOTS"
        import -window root "$GUI_SHOTS/$(printf '%s-%02d' "$pass_name" "$shot_number")-${1//[^A-Za-z0-9]/_}.png" 2>/dev/null || :
    fi
}
step() {
    case_name=$1
    if [[ -n ${GUI_TRACE:-} ]]; then
        echo "$SECONDS s [$pass_name] $case_name"
    fi
    shot "$case_name"
}

fail() {
    echo "FAILED [$pass_name] $case_name: $*" >&2
    shot "failed $case_name"
    if [[ -n ${DISPLAY:-} ]]; then
        echo "windows on screen:" >&2
        xwininfo -root -tree 2>/dev/null | grep -E '^ +0x[0-9a-f]+ "' | head -40 >&2 || :
    fi
    if [[ -n $xvfb_pid ]] && ! kill -0 "$xvfb_pid" 2>/dev/null; then
        echo "Xvfb has ended:" >&2
        tail -20 "$work/xvfb.log" >&2
    fi
    if [[ -s $work/trelin.log ]]; then
        echo "trelin said:" >&2
        tail -20 "$work/trelin.log" >&2
    fi
    exit 1
}

# Milliseconds since the epoch.
now_ms() {
    local now=${EPOCHREALTIME/[.,]/}
    echo $((now / 1000))
}

# Polls a command every 50 ms until it succeeds; false once the given milliseconds have passed.
poll() {
    local deadline=$(($(now_ms) + $1))
    shift
    while :; do
        if "$@"; then
            return 0
        fi
        if (($(now_ms) > deadline)); then
            return 1
        fi
        sleep 0.05
    done
}

# The visible windows with exactly this name.
windows_named() {
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || :
}
is_shown() { [[ -n $(windows_named "$1") ]]; }
is_gone() { [[ -z $(windows_named "$1") ]]; }
wait_shown() {
    poll "${2:-10000}" is_shown "$1" || fail "the window \"$1\" did not appear"
    windows_named "$1" | head -1
}
wait_gone() {
    poll "${2:-10000}" is_gone "$1" || fail "the window \"$1\" did not go"
}

# A left click at a point of a window, in the window's own pixels.
click_at() {
    xdotool mousemove --sync --window "$1" "$2" "$3" click 1
}

# The layout gives places in twips, 15 to a pixel: the centre of a control.
centre() {
    echo $((($1 + $3 / 2) / 15)) $((($2 + $4 / 2) / 15))
}

# Answers the outdated-release notice with Enter, which must be up now or very soon.
dismiss_notice() {
    local box
    box=$(wait_shown Peringatan 10000)
    xdotool windowfocus --sync "$box" 2>/dev/null || :
    xdotool key --clearmodifiers Return
    wait_gone Peringatan
}

# No notice within 0.6 s: what the program queued has run by then.
expect_no_notice() {
    if poll 600 is_shown Peringatan; then
        fail "the outdated-release notice appeared $1"
    fi
}

# The program's visible windows (a popup menu is one).
count_windows() {
    xdotool search --onlyvisible --class "trelin${wine:+.exe}" 2>/dev/null | wc -l
}
more_windows_than() { (($(count_windows) > $1)); }

focused_window() {
    xdotool getwindowfocus 2>/dev/null || :
}
main_has_focus() { [[ $(focused_window) == "$main" ]]; }

# After a return: the notice exactly once, then the keyboard in the main window.
expect_one_return() {
    step "$1: the notice after the return"
    dismiss_notice
    step "$1: no second notice"
    expect_no_notice "twice"
    step "$1: the keyboard back in the main window"
    poll 5000 main_has_focus || fail "the focus is on $(focused_window), not the main window $main"
}

# Main window controls (src/app/AntivirusLayout.cpp).
read -r scan_x scan_y < <(centre 9480 2760 1335 375)
read -r karantina_x karantina_y < <(centre 9480 3720 1335 375)
read -r menu_x menu_y < <(centre 9480 4200 1335 375)
read -r keluar_x keluar_y < <(centre 9480 4680 1335 375)
read -r update_x update_y < <(centre 9480 5160 1335 375)
banner_x=300
banner_y=50

# The menu entries in their order: window name, its close button's place and its client size in
# pixels.
menu_windows=(
    "Trelin Temporary Database|3240 3000 1455 375|327 314"
    "Trelin External Tool|2280 840 1095 375|239 94"
    "Virus Signature|2520 3000 1455 375|283 237"
    "Tentang Trelin|3120 2640 1335 375|316 211"
    "Karantina|7290 4200 1455 375|599 321"
)
reminder_close=(3600 1920 1815 375)
reminder_from_file=(1800 2400 3615 375)
reminder_size=(367 194)

# A left click at a point of a window's client area, given the client's size: wine draws the
# frame of a window it decorates itself inside the X window (the borders alike, the caption
# above); elsewhere the X window is the client area.
click_in_client() {
    local window=$1 client_width=$2 client_height=$3 x=$4 y=$5 WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(WIDTH|HEIGHT)=[0-9]+$')"
    local border=$(((WIDTH - client_width) / 2))
    local top=$((HEIGHT - client_height - border))
    click_at "$window" $((x + border)) $((y + top))
}

# Xvfb picks a display itself (-displayfd): one where it holds every socket, the abstract one
# included, which the lock files in /tmp cannot show when another server shares the network
# namespace. It writes the number only once it accepts connections, so no client can reach
# another server of the same number meanwhile. -noreset: an X server resets when its last client
# leaves, and a client that connects during the reset is refused; the check below is such a
# last client, and openbox or the program may come just then.
start_x_server() {
    : >"$work/display"
    Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" \
        >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    x_numbered_or_ended() {
        ! kill -0 "$xvfb_pid" 2>/dev/null || (($(wc -l <"$work/display") > 0))
    }
    if poll 20000 x_numbered_or_ended && kill -0 "$xvfb_pid" 2>/dev/null; then
        local number
        number=$(<"$work/display")
        export DISPLAY=":$number"
        xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
    fi
    fail "Xvfb did not start: $(cat "$work/xvfb.log")"
}

# Under wine: a program folder of the test's own, with trelin.exe, the recovery script and a
# database that also lists the sleeper (a test program that only waits) by its checksum.
prepare_wine_program() {
    local folder=$work/program crc
    mkdir -p "$folder"
    cp "$program" "$bin/FileRecover.bat" "$folder/"
    # gzip ends its output with the CRC-32 of the input, least significant byte first.
    crc=$(gzip -c <"$bin/trelin-test-sleeper.exe" | tail -c 8 | head -c 4 | od -An -tx4 --endian=little)
    crc=$(printf '%X' "0x${crc// /}")
    sed "s/^Selesai:Selesai/$crc:Trelin-Test-Sleeper\r\nSelesai:Selesai/" "$bin/Trelin.db" \
        >"$folder/Trelin.db"
    grep -q Trelin-Test-Sleeper "$folder/Trelin.db" || fail "the database has no end line"
    program=$folder/trelin.exe
}

# The quarantine folder the program uses, and how many entries it holds.
quarantine_folder() {
    if [[ -n $wine ]]; then
        echo "$WINEPREFIX/drive_c/Karantina"
    else
        echo "$home/Karantina"
    fi
}
quarantine_entries() {
    { find "$(quarantine_folder)" -mindepth 1 -maxdepth 1 2>/dev/null || :; } | wc -l
}

run_pass() {
    pass_name=$1
    local with_wm=$2
    local pass_started=$SECONDS
    step "X server"
    start_x_server
    if [[ $with_wm == yes ]]; then
        step "window manager"
        openbox --sm-disable >"$work/openbox.log" 2>&1 &
        wm_pid=$!
        poll 10000 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
            fail "openbox did not start: $(cat "$work/openbox.log")"
    fi

    local home=$work/home-$pass_name tree=$work/tree-$pass_name
    mkdir -p "$home" "$work/runtime" "$tree/sub folder"
    chmod 700 "$work/runtime"
    # shellcheck disable=SC2016 # EICAR's bytes, no expansion
    printf '%s' 'X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*' \
        >"$tree/sub folder/eicar.com"
    printf 'nothing here\n' >"$tree/clean.txt"
    local typed_tree=$tree
    if [[ -n $wine ]]; then
        step "a detected program running in the folder"
        mkdir -p "$tree/program"
        cp "$bin/trelin-test-sleeper.exe" "$tree/program/sleeper.exe"
        typed_tree=$(winepath -w "$tree")
        "$wine" "$tree/program/sleeper.exe" >/dev/null 2>&1 &
        sleeper_pid=$!
    fi
    local quarantined_before
    quarantined_before=$(quarantine_entries)

    step "start-up notice"
    (
        cd "$home"
        exec env -u WAYLAND_DISPLAY -u SESSION_MANAGER HOME="$home" \
            XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$home/.config" \
            DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM="$platform" QT_ACCESSIBILITY=0 \
            "${launcher[@]}" "$program"
    ) >"$work/trelin.log" 2>&1 &
    app_pid=$!
    main=$(wait_shown "Trelin Antivirus" 20000)
    dismiss_notice
    expect_no_notice "twice at start"

    step "scan"
    click_at "$main" "$scan_x" "$scan_y"
    local dialog
    dialog=$(wait_shown "Pilih lokasi yang akan di periksa." 10000)
    xdotool windowfocus --sync "$dialog" 2>/dev/null || :
    xdotool type --delay 2 "$typed_tree"
    xdotool key --clearmodifiers Return
    wait_gone "Pilih lokasi yang akan di periksa."
    expect_no_notice "after the folder dialog"
    if [[ -n $wine ]]; then
        step "scan: the running detected program stopped"
        poll 20000 sh -c "! kill -0 $sleeper_pid 2>/dev/null" || fail "the sleeper still runs"
        local ended=0
        wait "$sleeper_pid" || ended=$?
        sleeper_pid=
        # It ends by itself with 3 after a minute; a termination gives 0.
        ((ended == 0)) || fail "the sleeper was not stopped but ended with $ended"
    fi
    # The scan found the file exactly when Karantina moves it into the quarantine.
    step "scan: the EICAR file found and quarantined"
    quarantined() {
        [[ ! -e "$tree/sub folder/eicar.com" ]] && (($(quarantine_entries) > quarantined_before))
    }
    local attempt
    for ((attempt = 0; attempt < 5; attempt++)); do
        click_at "$main" "$karantina_x" "$karantina_y"
        if poll 2000 quarantined; then
            break
        fi
    done
    quarantined || fail "the EICAR file was not found or not quarantined"
    [[ -e $tree/clean.txt ]] || fail "the clean file went too"

    # A zip whose member holds the EICAR bytes, deflated: the zip's own bytes do not hold them,
    # so only the member's row can name it, and Karantina takes the archive of such a row.
    step "archive scan"
    local archives=$work/archives-$pass_name
    mkdir -p "$archives"
    python3 - "$archives/paket.zip" <<'PYTHON'
import sys, zipfile
eicar = rb"X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*"
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    archive.writestr("dalam/eicar.com", eicar)
    archive.writestr("baca.txt", b"nothing here\n")
PYTHON
    ! grep -q EICAR "$archives/paket.zip" || fail "the zip holds the EICAR bytes as they are"
    local typed_archives=$archives
    if [[ -n $wine ]]; then
        typed_archives=$(winepath -w "$archives")
    fi
    click_at "$main" "$scan_x" "$scan_y"
    dialog=$(wait_shown "Pilih lokasi yang akan di periksa." 10000)
    xdotool windowfocus --sync "$dialog" 2>/dev/null || :
    xdotool type --delay 2 "$typed_archives"
    xdotool key --clearmodifiers Return
    wait_gone "Pilih lokasi yang akan di periksa."
    expect_no_notice "after the folder dialog"
    step "archive scan: paket.zip//dalam/eicar.com listed, di dalam arsip"
    archive_quarantined() {
        [[ ! -e $archives/paket.zip ]] && [[ -e $(quarantine_folder)/paket.zip_vir ]] &&
            grep -q "paket.zip	EICAR" "$(quarantine_folder)/Catatan-Karantina.txt"
    }
    for ((attempt = 0; attempt < 5; attempt++)); do
        click_at "$main" "$karantina_x" "$karantina_y"
        if poll 2000 archive_quarantined; then
            break
        fi
    done
    archive_quarantined || fail "the zip's member was not found, or Karantina did not take the zip"

    local index=0 entry name place size window
    for entry in "${menu_windows[@]}"; do
        index=$((index + 1))
        name=${entry%%|*}
        place=${entry#*|}
        size=${place#*|}
        place=${place%|*}
        step "menu entry $index ($name) opens"
        local before
        before=$(count_windows)
        click_at "$main" "$menu_x" "$menu_y"
        poll 5000 more_windows_than "$before" || fail "the menu did not open"
        local keys=() down
        for ((down = 0; down < index; down++)); do
            keys+=(Down)
        done
        xdotool key "${keys[@]}" Return
        window=$(wait_shown "$name" 10000)
        expect_no_notice "when the window opened"

        step "$name: a click on the disabled main window"
        click_at "$main" "$banner_x" "$banner_y"
        expect_no_notice "after a click on the disabled main window"
        is_shown "$name" || fail "the window went away"

        step "$name: its own button closes it"
        # shellcheck disable=SC2046,SC2086 # four numbers in, two out
        click_in_client "$window" $size $(centre $place)
        wait_gone "$name"
        expect_one_return "$name"
    done

    step "update reminder: Tidak"
    click_at "$main" "$update_x" "$update_y"
    window=$(wait_shown "Pengingat Update" 10000)
    expect_no_notice "when the reminder opened"
    # shellcheck disable=SC2046 # two numbers
    click_in_client "$window" "${reminder_size[@]}" $(centre "${reminder_close[@]}")
    wait_gone "Pengingat Update"
    expect_one_return "update reminder closed"

    step "update reminder: Perbarui dari file..., the file dialog cancelled"
    click_at "$main" "$update_x" "$update_y"
    window=$(wait_shown "Pengingat Update" 10000)
    shot "update-reminder-open"
    # shellcheck disable=SC2046 # two numbers
    click_in_client "$window" "${reminder_size[@]}" $(centre "${reminder_from_file[@]}")
    wait_shown "Perbarui dari file" 10000 >/dev/null
    shot "update-from-file-dialog"
    xdotool key --clearmodifiers Escape
    wait_gone "Perbarui dari file"
    is_shown "Pengingat Update" || fail "the reminder closed with the file dialog"
    # shellcheck disable=SC2046 # two numbers
    click_in_client "$window" "${reminder_size[@]}" $(centre "${reminder_close[@]}")
    wait_gone "Pengingat Update"
    expect_one_return "update reminder closed after the file dialog"

    step "update reminder: a click back into the main window"
    click_at "$main" "$update_x" "$update_y"
    window=$(wait_shown "Pengingat Update" 10000)
    expect_no_notice "when the reminder opened again"
    click_at "$main" "$banner_x" "$banner_y"
    expect_one_return "back from the open reminder"
    is_shown "Pengingat Update" || fail "the reminder closed"
    # shellcheck disable=SC2046 # two numbers
    click_in_client "$window" "${reminder_size[@]}" $(centre "${reminder_close[@]}")
    wait_gone "Pengingat Update"
    expect_one_return "reminder closed after the click"

    step "Keluar"
    click_at "$main" "$keluar_x" "$keluar_y"
    if poll 2000 is_shown "Anda Yakin?"; then
        xdotool windowfocus --sync "$(windows_named "Anda Yakin?" | head -1)" 2>/dev/null || :
        xdotool key --clearmodifiers alt+y
    fi
    poll 10000 sh -c "! kill -0 $app_pid 2>/dev/null" || fail "the program did not end"
    wait "$app_pid" 2>/dev/null || :
    app_pid=

    stop "$wm_pid"
    wm_pid=
    stop "$xvfb_pid"
    xvfb_pid=
    unset DISPLAY
    echo "passed: $pass_name in $((SECONDS - pass_started)) s"
}

if [[ -n $wine ]]; then
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    prepare_wine_program
fi
started=$SECONDS
if [[ -n $wine ]]; then
    # Windows always has its window manager. Without one, wine keeps the X focus on a window of
    # its own, so the X server cannot tell which window has the keyboard: one pass, openbox's.
    if ! command -v openbox >/dev/null; then
        echo "SKIPPED: openbox is not installed (scripts/setup.sh installs it)"
        exit 77
    fi
    run_pass openbox yes
else
    if command -v openbox >/dev/null; then
        run_pass openbox yes
    else
        echo "openbox is not installed: only the pass without a window manager runs"
    fi
    run_pass no-wm no
fi
echo "GUI test passed in $((SECONDS - started)) s"
