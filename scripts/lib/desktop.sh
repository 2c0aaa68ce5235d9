# shellcheck shell=bash
# Shared by the scripts, benchmarks and screen tests that run the real program (or stand-in game
# servers) on loopback: a scratch folder with clean-up, waiting, a loopback-only network
# namespace, a virtual display with a window manager and a tray, stand-in game servers and
# fleets, the program's own seeded folders, and where on the main window the scripts click.

# Where the scripts click, in the main window's client coordinates (shell/zerv_p_layout.cpp):
# Button5, "Scan for Games", as left, top, width, height; its centre; and the branch mark of the
# first server in TreeView1 (GroupBox1 at 8,8, the tree at 8,16 in it).
QUELLIN_SCAN_BUTTON=(16 352 97 25)
QUELLIN_SCAN_BUTTON_CENTRE=(
    $((QUELLIN_SCAN_BUTTON[0] + QUELLIN_SCAN_BUTTON[2] / 2))
    $((QUELLIN_SCAN_BUTTON[1] + QUELLIN_SCAN_BUTTON[3] / 2)))
QUELLIN_FIRST_SERVER_MARK=(27 31)
# The main window's title, as xdotool's --name pattern.
QUELLIN_WINDOW_TITLE='^Game-Scanner$'

# The name the helpers' messages start with: the calling script's.
QUELLIN_SCRIPT_NAME=${QUELLIN_SCRIPT_NAME:-$(basename "$0")}

# The processes started through quellin_started, stopped by quellin_stop_all and at exit.
QUELLIN_PIDS=()

quellin_started() {
    QUELLIN_PIDS+=("$1")
}

# Stops every process started through quellin_started and waits for each.
quellin_stop_all() {
    quellin_stop_since 0
}

# Stops the processes started through quellin_started after the first $1 and waits for each: a
# display that outlives several runs stays up.
quellin_stop_since() {
    local keep=$1 pid
    local -a stopping=("${QUELLIN_PIDS[@]:keep}")
    for pid in "${stopping[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${stopping[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    QUELLIN_PIDS=("${QUELLIN_PIDS[@]:0:keep}")
}

# Makes the scratch folder QUELLIN_WORK and sets the EXIT trap: on failure it shows the end of
# every log in the folder, then it calls quellin_before_cleanup when the script defines it, stops
# the processes and removes the folder.
quellin_scratch_begin() {
    QUELLIN_WORK=$(mktemp -d "${TMPDIR:-/tmp}/quellin.XXXXXX")
    trap quellin_scratch_end EXIT
}

# shellcheck disable=SC2317 # called by the EXIT trap
quellin_scratch_end() {
    local status=$?
    if [ "$status" -ne 0 ]; then
        tail -n 20 "$QUELLIN_WORK"/*.log >&2 2>/dev/null || true
    fi
    if declare -F quellin_before_cleanup >/dev/null; then
        quellin_before_cleanup || true
    fi
    quellin_stop_all
    wait 2>/dev/null || true
    rm -rf "$QUELLIN_WORK"
}

# Waits up to $1 seconds for the command after it to succeed; says what it gave up on.
quellin_wait_for() {
    local seconds=$1
    shift
    local tries=0
    until "$@" >/dev/null 2>&1; do
        if [ "$tries" -ge $((seconds * 10)) ]; then
            echo "$QUELLIN_SCRIPT_NAME: gave up waiting for: $*" >&2
            return 1
        fi
        sleep 0.1
        tries=$((tries + 1))
    done
}

# Ends the script with a message unless it runs as root; $1 says what needs it.
quellin_require_root() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "$QUELLIN_SCRIPT_NAME: $1 runs in a network namespace of its own: run it as root." >&2
        exit 1
    fi
}

# Runs the command in a new network namespace that holds nothing but loopback (up), so nothing it
# sends and no name it looks up can leave the machine. Needs root. quellin_loopback_exec replaces
# the calling script with it.
quellin_loopback_run() {
    unshare --net -- sh -c 'ip link set lo up && exec "$@"' sh "$@"
}
quellin_loopback_exec() {
    exec unshare --net -- sh -c 'ip link set lo up && exec "$@"' sh "$@"
}

# Starts the command in the background, its output in $QUELLIN_WORK/$1, inside a loopback-only
# namespace where the caller is root and unshare is there (else as it is), and notes it for the
# clean-up.
quellin_start_program() {
    local log=$QUELLIN_WORK/$1
    shift
    if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null; then
        quellin_loopback_run "$@" >"$log" 2>&1 &
    else
        "$@" >"$log" 2>&1 &
    fi
    quellin_started $!
}

# Starts Xvfb with a screen of $1 (WIDTHxHEIGHT) and further Xvfb options, on the first free
# display, and exports DISPLAY once it answers.
quellin_display_start() {
    local size=$1
    shift
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp "$@" 3>"$QUELLIN_WORK/display" \
        2>"$QUELLIN_WORK/xvfb.log" &
    quellin_started $!
    quellin_wait_for 10 test -s "$QUELLIN_WORK/display"
    DISPLAY=":$(head -n 1 "$QUELLIN_WORK/display")"
    export DISPLAY
}

# Starts openbox on the display, which draws frames and titles, and waits until it manages it.
quellin_window_manager_start() {
    openbox --sm-disable 2>"$QUELLIN_WORK/openbox.log" &
    quellin_started $!
    quellin_wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
}

# Starts a tray (trayer, at the bottom right) on the display; its process is QUELLIN_TRAY_PID.
quellin_tray_start() {
    trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel \
        --height 24 >>"$QUELLIN_WORK/trayer.log" 2>&1 &
    QUELLIN_TRAY_PID=$!
    quellin_started "$QUELLIN_TRAY_PID"
}

quellin_tray_stop() {
    kill "$QUELLIN_TRAY_PID" 2>/dev/null || true
    wait "$QUELLIN_TRAY_PID" 2>/dev/null || true
}

# Starts the zerv-emulator $1 as a game server on loopback address $2 (further arguments go to
# it) and waits until it answers.
quellin_emulator_start() {
    local emulator=$1 address=$2
    shift 2
    local log="$QUELLIN_WORK/emulator-$address.log"
    "$emulator" --bind "$address" "$@" 2>"$log" &
    local pid=$!
    quellin_started "$pid"
    if ! quellin_wait_for 5 quellin_answering "$pid" "$log" ||
        ! grep -q "answering on" "$log"; then
        echo "$QUELLIN_SCRIPT_NAME: the game server on $address did not start" >&2
        return 1
    fi
}

# Succeeds when the process $1 ended or says in its log $2 that it answers (a dead one ends the
# wait at once).
quellin_answering() {
    grep -q "answering on" "$2" || ! kill -0 "$1" 2>/dev/null
}

# Starts bench_fleet $1 with $2 game servers on 127.$3.0.1 onwards (quellin_fleet_addresses) and
# waits until all answer.
quellin_fleet_start() {
    local fleet=$1 servers=$2 octet=$3
    local out="$QUELLIN_WORK/fleet-$octet.out"
    "$fleet" "$servers" --octet "$octet" >"$out" 2>"$QUELLIN_WORK/fleet-$octet.log" &
    quellin_started $!
    quellin_wait_for 60 grep -q ready "$out"
}

# Prints the addresses of a fleet of $1 servers on 127.$2.0.1 onwards, one a line (CR LF, as the
# program's host list holds them): the last field runs 1..254, skipping .0 and .255.
quellin_fleet_addresses() {
    awk -v n="$1" -v octet="$2" 'BEGIN { for (i = 0; i < n; i++)
        printf "127.%d.%d.%d\r\n", octet, int(i / 254), i % 254 + 1 }'
}

# Gives the program folders of its own under $1 and exports them: configuration, cache, data and
# a private runtime folder; no session bus, no Wayland.
quellin_private_folders() {
    local root=$1
    export XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache" XDG_DATA_HOME="$root/data"
    export XDG_RUNTIME_DIR="$root/runtime"
    mkdir -p "$XDG_CONFIG_HOME/Quellin" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
}

# Writes the program's settings file into its folder $1: the version check off, not started with
# the system; $2 and $3 are "Rescan every minute" and the alert sound (0 or 1).
quellin_seed_settings() {
    mkdir -p "$1"
    printf '[settings]\r\nautocheck=%s\r\nautoupdate=0\r\nautostart=0\r\nplaysound=%s\r\n' \
        "$2" "$3" >"$1/qulnsettings.ini"
}

# Writes the program's host list into its folder $1: the hosts after it, one a line.
quellin_seed_hosts() {
    local folder=$1
    shift
    mkdir -p "$folder"
    printf '%s\r\n' "$@" >"$folder/savedips.ini"
}

# Makes $1 a HOME whose .asoundrc gives ALSA a null device, so sound plays without a sound card.
quellin_null_sound_home() {
    mkdir -p "$1"
    printf 'pcm.!default { type null }\n' >"$1/.asoundrc"
}

# Waits up to $2 seconds for the main window of process $1 to show, and prints its id.
quellin_main_window() {
    quellin_wait_for "$2" xdotool search --onlyvisible --pid "$1" --name "$QUELLIN_WINDOW_TITLE"
    xdotool search --onlyvisible --pid "$1" --name "$QUELLIN_WINDOW_TITLE" | head -n 1
}

# Clicks "Scan for Games" in window $1.
quellin_click_scan() {
    xdotool mousemove --sync --window "$1" "${QUELLIN_SCAN_BUTTON_CENTRE[@]}" click 1
}

# Opens the first server's entry in window $1.
quellin_click_first_server() {
    xdotool mousemove --sync --window "$1" "${QUELLIN_FIRST_SERVER_MARK[@]}" click 1
}
