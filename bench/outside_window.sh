#!/usr/bin/env bash
# The real program measured from outside, as a player would feel it: zerv on a virtual display
# (Xvfb with openbox), sound on through ALSA's null device, scans a loopback fleet of game
# servers; window_watch pings the window from outside during the pass and watches "Scan for
# Games" change and come back.
#
#   bench/outside_window.sh [BUILD_DIR] [SERVERS...]     (as root; default 2000 15000 50000)
#
# Prints, per fleet size, for the first pass and for a rescan over its full tree: the pass as the
# window shows it (from the press of Space to "Scan for Games" back), the longest and the
# 99th-percentile wait of a ping to the window during the pass and two seconds after, and how
# many pings were answered. Everything runs inside a network
# namespace of its own that has only loopback.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != --inside-namespace ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "outside_window.sh runs the program in a network namespace of its own: run it as" \
            "root." >&2
        exit 1
    fi
    exec unshare --net -- "$(pwd)/bench/outside_window.sh" --inside-namespace "$@"
fi
shift
ip link set lo up

build_dir="$(realpath "${1:-build}")"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(2000 15000 50000)
for program in zerv bench/bench_fleet bench/window_watch; do
    if [ ! -x "$build_dir/$program" ]; then
        echo "outside_window.sh: $build_dir/$program is missing: build it first" >&2
        exit 1
    fi
done

work=$(mktemp -d)
pids=()
stop_all() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    pids=()
}
cleanup() {
    local status=$?
    if [ "$status" -ne 0 ]; then
        tail -n 20 "$work"/*.log >&2 || true
    fi
    stop_all
    kill "${openbox_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

wait_for() {
    local seconds=$1 tries=0
    shift
    until "$@" >/dev/null 2>&1; do
        if [ "$tries" -ge $((seconds * 10)) ]; then
            echo "outside_window.sh: gave up waiting for: $*" >&2
            return 1
        fi
        sleep 0.1
        tries=$((tries + 1))
    done
}

# The sound plays for real, into ALSA's null device: a private HOME holds the .asoundrc.
export HOME="$work/home"
mkdir -p "$HOME"
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$HOME/.asoundrc"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY PULSE_SERVER

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 10 test -s "$work/display"
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY
openbox --sm-disable 2>"$work/openbox.log" &
openbox_pid=$!
wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'

printf '%-8s %-7s %10s %12s %10s %7s\n' servers pass "pass ms" "longest ms" "p99 ms" pings
for servers in "${sizes[@]}"; do
    export XDG_CONFIG_HOME="$work/config-$servers" XDG_RUNTIME_DIR="$work/run-$servers"
    mkdir -p "$XDG_CONFIG_HOME/Quellin" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    # The fleet's addresses: 127.50.0.1 onwards, .0 and .255 skipped in the last field.
    awk -v n="$servers" 'BEGIN { for (i = 0; i < n; i++)
        printf "127.50.%d.%d\r\n", int(i / 254), i % 254 + 1 }' \
        >"$XDG_CONFIG_HOME/Quellin/savedips.ini"
    printf '[settings]\r\nautocheck=0\r\nautoupdate=0\r\nautostart=0\r\nplaysound=1\r\n' \
        >"$XDG_CONFIG_HOME/Quellin/qulnsettings.ini"

    "$build_dir/bench/bench_fleet" "$servers" --octet 50 >"$work/fleet.out" 2>"$work/fleet.log" &
    pids+=($!)
    wait_for 60 grep -q ready "$work/fleet.out"

    QT_QPA_PLATFORM=xcb "$build_dir/zerv" 2>"$work/zerv.log" &
    zerv=$!
    pids+=("$zerv")
    wait_for 20 xdotool search --onlyvisible --pid "$zerv" --name '^Game-Scanner$'
    window=$(xdotool search --onlyvisible --pid "$zerv" --name '^Game-Scanner$' | head -n 1)
    xdotool windowactivate --sync "$window"
    xdotool mousemove --sync 1000 760
    sleep 1

    # "Scan for Games" (Button5, at 16,352, 97x25, with the focus) watched from outside: the
    # first pass fills the tree, the rescan replaces a full tree.
    for pass in first rescan; do
        coproc watch { "$build_dir/bench/window_watch" "$window" 16 352 97 25 180; }
        read -r line <&"${watch[0]}"
        [ "$line" = ready ]
        pressed=$(date +%s%N)
        xdotool key space
        result=""
        read -r result <&"${watch[0]}" || true
        wait "$watch_PID" || true
        if [[ "$result" != *restored_ns=[1-9]* ]]; then
            echo "outside_window.sh: $servers servers: the pass did not show its end ($result)" >&2
            exit 1
        fi
        eval "$(tr ' ' '\n' <<<"$result" | grep -E '^[a-z0-9_]+=[0-9.]+$')"
        printf '%-8s %-7s %10d %12s %10s %7s\n' "$servers" "$pass" \
            $(((restored_ns - pressed) / 1000000)) "$longest_ms" "$p99_ms" "$pings"
        sleep 1
        # A box (where Qt lists no audio output it says so, once a run) is answered before the
        # next pass, and the focus goes back to "Scan for Games".
        for box in $(xdotool search --onlyvisible --pid "$zerv" --name '^Quellin$' 2>/dev/null); do
            xdotool windowactivate --sync "$box" key Return 2>/dev/null || true
        done
        xdotool windowactivate --sync "$window"
    done
    stop_all
done
