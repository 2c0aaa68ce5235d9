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
# 99th-percentile wait of a ping to the window during the pass and two seconds after, how many
# pings were answered, when the longest was sent (ms after the press: past the pass's time is
# after "Scan for Games" came back) and the longest of those sent before it came back.
# Everything runs inside a network
# namespace of its own that has only loopback.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/desktop.sh

if [ "${1:-}" != --inside-namespace ]; then
    quellin_require_root "outside_window.sh"
    quellin_loopback_exec "$(pwd)/bench/outside_window.sh" --inside-namespace "$@"
fi
shift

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

quellin_scratch_begin

# The sound plays for real, into ALSA's null device: a private HOME holds the .asoundrc.
export HOME="$QUELLIN_WORK/home"
quellin_null_sound_home "$HOME"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY PULSE_SERVER

quellin_display_start 1024x768
quellin_window_manager_start
# The display and its window manager stay for every fleet size; the fleet and the program go
# after each.
desktop=${#QUELLIN_PIDS[@]}

printf '%-8s %-7s %10s %12s %10s %7s %12s %14s\n' servers pass "pass ms" "longest ms" "p99 ms" \
    pings "longest at" "in pass ms"
for servers in "${sizes[@]}"; do
    quellin_private_folders "$QUELLIN_WORK/folders-$servers"
    # The fleet's addresses: 127.50.0.1 onwards.
    quellin_fleet_addresses "$servers" 50 >"$XDG_CONFIG_HOME/Quellin/savedips.ini"
    quellin_seed_settings "$XDG_CONFIG_HOME/Quellin" 0 1

    quellin_fleet_start "$build_dir/bench/bench_fleet" "$servers" 50

    QT_QPA_PLATFORM=xcb "$build_dir/zerv" 2>"$QUELLIN_WORK/zerv.log" &
    zerv=$!
    quellin_started "$zerv"
    window=$(quellin_main_window "$zerv" 20)
    xdotool windowactivate --sync "$window"
    xdotool mousemove --sync 1000 760
    sleep 1

    # "Scan for Games" (Button5, with the focus) watched from outside: the
    # first pass fills the tree, the rescan replaces a full tree.
    for pass in first rescan; do
        coproc watch { "$build_dir/bench/window_watch" "$window" "${QUELLIN_SCAN_BUTTON[@]}" 180; }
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
        printf '%-8s %-7s %10d %12s %10s %7s %12d %14s\n' "$servers" "$pass" \
            $(((restored_ns - pressed) / 1000000)) "$longest_ms" "$p99_ms" "$pings" \
            $(((longest_at_ns - pressed) / 1000000)) "$pass_longest_ms"
        sleep 1
        # Where Qt lists no audio output, the program says so once a run, in a box that comes
        # when the first alert's sound has been opened (after the first pass, sometimes seconds
        # later): it is awaited and answered before the next pass, and the focus goes back to
        # "Scan for Games".
        if [ "$pass" = first ]; then
            for _ in $(seq 50); do
                boxes=$(xdotool search --onlyvisible --pid "$zerv" --name '^Quellin$' \
                    2>/dev/null | grep -vx "$window" || true)
                [ -n "$boxes" ] && break
                sleep 0.1
            done
            for box in $boxes; do
                xdotool windowactivate --sync "$box" key Return 2>/dev/null || true
            done
        fi
        xdotool windowactivate --sync "$window"
        # The window repaints its focused button before the next pass's picture of it is taken.
        sleep 0.5
    done
    quellin_stop_since "$desktop"
done
