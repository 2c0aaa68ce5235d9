#!/usr/bin/env bash
# The server window on a real X display (a private Xvfb): its tests run again on the X platform
# (table filled, sorting, copy to the X clipboard, favourites), then zerv-servers starts on a
# demo history at twice the usual scale, its window is looked up by title and a picture of the
# screen is taken (left in $QUELLIN_SCREEN_OUTPUT when set). Exit 77 (skipped) when Xvfb or
# xwininfo is missing. The window reads a database file only; nothing goes to the network.
set -euo pipefail
servers=${1:?usage: server_window_screen.sh ZERV_SERVERS DEMO_HISTORY GRAB_SCREEN [TST_SERVERWINDOW]}
demo=${2:?}
grab=${3:?}
tests=${4:-}
for tool in Xvfb xwininfo; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY

Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY

failed=0
if [ -n "$tests" ]; then
    if QT_QPA_PLATFORM=xcb "$tests" >"$work/tests.log" 2>&1; then
        echo "ok: $(basename "$tests") on the X display"
    else
        cat "$work/tests.log"
        echo "FAIL: $(basename "$tests") on the X display"
        failed=1
    fi
fi

"$demo" "$work/history.sqlite" 8 7 30
QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 "$servers" --db "$work/history.sqlite" --server 10.20.0.2 \
    >"$work/servers.log" 2>&1 &
pids+=($!)
window=""
for _ in $(seq 100); do
    window=$(xwininfo -root -tree | awk '/"Quellin Servers"/{print $1; exit}')
    [ -n "$window" ] && break
    sleep 0.1
done
if [ -z "$window" ]; then
    cat "$work/servers.log"
    echo "FAIL: no window \"Quellin Servers\""
    failed=1
else
    read -r width height < <(xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
    echo "ok: window \"Quellin Servers\" ${width}x${height} at scale 2"
    # Its layout is in text lines, so at twice the scale it is at least twice a small window.
    if [ "$width" -lt 1000 ] || [ "$height" -lt 700 ]; then
        echo "FAIL: the window is too small for scale 2"
        failed=1
    fi
    sleep 2  # the servers and charts are read on the window's worker thread
    "$grab" "$work/screen.png"
    size=$(stat -c %s "$work/screen.png")
    if [ "$size" -lt 20000 ]; then
        echo "FAIL: the screen picture has $size bytes: nearly empty"
        failed=1
    else
        echo "ok: screen picture, $size bytes"
    fi
    if [ -n "${QUELLIN_SCREEN_OUTPUT:-}" ]; then
        cp "$work/screen.png" "$QUELLIN_SCREEN_OUTPUT"
    fi
fi
if ! kill -0 "${pids[-1]}" 2>/dev/null; then
    cat "$work/servers.log"
    echo "FAIL: zerv-servers ended by itself"
    failed=1
fi
[ "$failed" -eq 0 ] && echo "server window: 1 passed, 0 failed" || echo "server window: 0 passed, 1 failed"
exit "$failed"
