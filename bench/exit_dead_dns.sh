#!/usr/bin/env bash
# The real programs against a name server that never answers: a stand-in on 127.0.0.1:53 behind a
# resolv.conf bind-mounted over /etc/resolv.conf, and a host list of NAMES names (default 200).
#
#   bench/exit_dead_dns.sh [BUILD_DIR] [NAMES]     (as root)
#
# Prints how long one zerv-query pass over the names takes, and how long zerv takes to end when
# its window is closed (Alt+F4 on a virtual display with openbox) half a second into a pass, with
# every look-up still waiting. Everything runs in namespaces of its own: a network with only
# loopback, and mounts, so no name look-up leaves the machine.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != --inside-namespace ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "exit_dead_dns.sh runs the programs in namespaces of their own: run it as root." >&2
        exit 1
    fi
    exec unshare --net --mount -- "$(pwd)/bench/exit_dead_dns.sh" --inside-namespace "$@"
fi
shift
ip link set lo up

build_dir="$(realpath "${1:-build}")"
names=${2:-200}
for program in zerv tools/zerv-query bench/resolver_bench; do
    if [ ! -x "$build_dir/$program" ]; then
        echo "exit_dead_dns.sh: $build_dir/$program is missing: build it first" >&2
        exit 1
    fi
done

work=$(mktemp -d)
cleanup() {
    kill "${zerv_pid:-}" "${openbox_pid:-}" "${xvfb_pid:-}" "${dns_pid:-}" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

wait_for() {
    local seconds=$1 tries=0
    shift
    until "$@" >/dev/null 2>&1; do
        if [ "$tries" -ge $((seconds * 10)) ]; then
            echo "exit_dead_dns.sh: gave up waiting for: $*" >&2
            return 1
        fi
        sleep 0.1
        tries=$((tries + 1))
    done
}

printf 'nameserver 127.0.0.1\n' >"$work/resolv.conf"
mount --bind "$work/resolv.conf" /etc/resolv.conf
"$build_dir/bench/resolver_bench" --silent-on 53 >"$work/dns.out" 2>"$work/dns.log" &
dns_pid=$!
wait_for 10 grep -q ready "$work/dns.out"

awk -v n="$names" 'BEGIN { for (i = 1; i <= n; i++) printf "host%d.dead.test\r\n", i }' \
    >"$work/hosts.txt"

started=$(date +%s%N)
"$build_dir/tools/zerv-query" --hosts "$work/hosts.txt" >/dev/null 2>&1 || true
ended=$(date +%s%N)
printf '%d names, zerv-query: the pass and the program end after %d ms\n' "$names" \
    $(((ended - started) / 1000000))

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Quellin" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY PULSE_SERVER
cp "$work/hosts.txt" "$XDG_CONFIG_HOME/Quellin/savedips.ini"
printf '[settings]\r\nautocheck=0\r\nautoupdate=0\r\nautostart=0\r\nplaysound=0\r\n' \
    >"$XDG_CONFIG_HOME/Quellin/qulnsettings.ini"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 10 test -s "$work/display"
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY
openbox --sm-disable 2>"$work/openbox.log" &
openbox_pid=$!
wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'

QT_QPA_PLATFORM=xcb "$build_dir/zerv" 2>"$work/zerv.log" &
zerv_pid=$!
wait_for 20 xdotool search --onlyvisible --pid "$zerv_pid" --name '^Game-Scanner$'
window=$(xdotool search --onlyvisible --pid "$zerv_pid" --name '^Game-Scanner$' | head -n 1)
xdotool windowactivate --sync "$window"
sleep 1
# "Scan for Games" has the focus: Space starts the pass.
xdotool key space
sleep 0.5
closed=$(date +%s%N)
xdotool key alt+F4
wait "$zerv_pid" || true
ended=$(date +%s%N)
zerv_pid=""
printf '%d names, zerv: ended %d ms after its window was closed during the pass\n' "$names" \
    $(((ended - closed) / 1000000))
