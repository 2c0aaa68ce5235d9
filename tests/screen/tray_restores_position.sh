#!/usr/bin/env bash
# The window comes back from the tray where it was: moved by the user, minimised into the tray,
# brought back by a double-click on the tray icon, it stands at the same place (a window manager
# would otherwise place it anew). Runs the real program on a private Xvfb display with openbox
# and a tray (trayer), a loopback-only host list and no update check, inside a loopback-only
# network namespace when it can make one. Exit 77 (skipped) when the tools are missing.
set -euo pipefail
zerv=${1:?usage: tray_restores_position.sh PATH_TO_ZERV}
for tool in Xvfb openbox trayer xdotool xwininfo; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

source "$(dirname "$0")/../../scripts/lib/desktop.sh"
quellin_scratch_begin

quellin_private_folders "$QUELLIN_WORK"
quellin_seed_settings "$XDG_CONFIG_HOME/Quellin" 0 0
quellin_seed_hosts "$XDG_CONFIG_HOME/Quellin" 127.0.0.1

quellin_display_start 800x600
quellin_window_manager_start
quellin_tray_start
sleep 1

quellin_start_program zerv.log env QT_QPA_PLATFORM=xcb "$zerv"

window=""
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name "^Game-Scanner$" 2>/dev/null | sed -n 1p) || true
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { cat "$QUELLIN_WORK/zerv.log"; echo "FAIL: no window"; exit 1; }

# The icon window is Qt's, named after the application, inside the tray's panel.
icon=""
for _ in $(seq 50); do
    icon=$(xwininfo -root -tree | awk '!found && /"Quellin": \("zerv" "Quellin"\)/ {print $1; found = 1}')
    [ -n "$icon" ] && break
    sleep 0.1
done
[ -n "$icon" ] || { echo "FAIL: no tray icon"; exit 1; }

place() {
    xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        END {print x "," y}'
}
xdotool windowmove --sync "$window" 237 143
sleep 0.5
before=$(place)
xdotool windowminimize --sync "$window"
for _ in $(seq 50); do
    xdotool search --onlyvisible --name '^Game-Scanner$' >/dev/null 2>&1 || break
    sleep 0.1
done
if xdotool search --onlyvisible --name '^Game-Scanner$' >/dev/null 2>&1; then
    echo "FAIL: the window did not go to the tray"
    exit 1
fi
xdotool mousemove --window "$icon" 5 5 click --repeat 2 --delay 80 1
for _ in $(seq 50); do
    xdotool search --onlyvisible --name '^Game-Scanner$' >/dev/null 2>&1 && break
    sleep 0.1
done
# The window manager and the program may take a moment to settle the place.
after=$(place)
for _ in $(seq 30); do
    [ "$after" = "$before" ] && break
    sleep 0.1
    after=$(place)
done
if [ "$before" != "$after" ]; then
    echo "FAIL: the window left the tray at $before and came back at $after"
    echo "tray position: 0 passed, 1 failed"
    exit 1
fi
echo "ok: the window came back at $after"
echo "tray position: 1 passed, 0 failed"
