#!/usr/bin/env bash
# The tray icon docks when a tray appears after the program started (Quellin often starts at
# logon before the panel), and again when the tray restarts. Runs the real program on a private
# Xvfb display, with a loopback-only host list and no update check, inside a loopback-only
# network namespace when it can make one. Exit 77 (skipped) when the tools are missing.
set -euo pipefail
zerv=${1:?usage: tray_appears_late.sh PATH_TO_ZERV}
for tool in Xvfb trayer xwininfo; do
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

mkdir -p "$work/config/Quellin" "$work/runtime"
chmod 700 "$work/runtime"
printf '[settings]\r\nautocheck=0\r\nautoupdate=0\r\nautostart=0\r\nplaysound=0\r\n' \
    >"$work/config/Quellin/qulnsettings.ini"
printf '127.0.0.1\r\n' >"$work/config/Quellin/savedips.ini"

display=":$((90 + RANDOM % 400))"
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done

run_zerv=(env XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
    "$zerv" hide)
if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null; then
    unshare -n sh -c 'ip link set lo up 2>/dev/null; exec "$@"' sh "${run_zerv[@]}" \
        >"$work/zerv.log" 2>&1 &
else
    "${run_zerv[@]}" >"$work/zerv.log" 2>&1 &
fi
pids+=($!)
sleep 2

# The icon window is Qt's, named after the application, inside the tray's panel.
icon_docked() {
    local panel
    panel=$(xwininfo -root -tree | awk '/"panel": \("panel" "trayer"\)/{print $1; exit}')
    [ -n "$panel" ] && xwininfo -tree -id "$panel" | grep -q '"Quellin": ("zerv" "Quellin")'
}
wait_for_icon() {
    for _ in $(seq 50); do icon_docked && return 0; sleep 0.1; done
    return 1
}

failed=0
for round in "tray started after the program" "tray restarted"; do
    trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel \
        --height 24 >/dev/null 2>&1 &
    tray=$!
    pids+=($tray)
    if wait_for_icon; then
        echo "ok: icon docked ($round)"
    else
        echo "FAIL: no icon in the tray ($round)"
        failed=1
    fi
    kill "$tray"
    wait "$tray" 2>/dev/null || true
    sleep 0.5
done
if [ "$failed" -ne 0 ]; then
    cat "$work/zerv.log"
    echo "tray: 0 passed, 1 failed"
    exit 1
fi
echo "tray: 1 passed, 0 failed"
