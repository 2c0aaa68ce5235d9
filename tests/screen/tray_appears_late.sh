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

# shellcheck source=scripts/lib/desktop.sh
source "$(dirname "$0")/../../scripts/lib/desktop.sh"
quellin_scratch_begin

quellin_private_folders "$QUELLIN_WORK"
quellin_seed_settings "$XDG_CONFIG_HOME/Quellin" 0 0
quellin_seed_hosts "$XDG_CONFIG_HOME/Quellin" 127.0.0.1

quellin_display_start 800x600

quellin_start_program zerv.log env QT_QPA_PLATFORM=xcb "$zerv" hide
sleep 2

# The icon window is Qt's, named after the application, inside the tray's panel.
icon_docked() {
    local panel
    panel=$(xwininfo -root -tree | awk '/"panel": \("panel" "trayer"\)/{print $1; exit}')
    [ -n "$panel" ] && xwininfo -tree -id "$panel" | grep -q '"Quellin": ("zerv" "Quellin")'
}

failed=0
for round in "tray started after the program" "tray restarted"; do
    quellin_tray_start
    if quellin_wait_for 5 icon_docked 2>/dev/null; then
        echo "ok: icon docked ($round)"
    else
        echo "FAIL: no icon in the tray ($round)"
        failed=1
    fi
    quellin_tray_stop
    sleep 0.5
done
if [ "$failed" -ne 0 ]; then
    cat "$QUELLIN_WORK/zerv.log"
    echo "tray: 0 passed, 1 failed"
    exit 1
fi
echo "tray: 1 passed, 0 failed"
