#!/usr/bin/env bash
# realistic.sh: a player's host list, zerv-query side by side with QStat.
#
#   bench/realistic.sh [BUILD_DIR] [ROUNDS]      (as root)
#
# The list has 20 hosts, as a player's list might: 14 game servers, 3 addresses that take the
# query and never answer (a dead server behind a firewall), and 3 names that cannot be resolved
# (under .invalid). Everything runs in a network namespace with nothing but loopback, whose
# resolv.conf names 127.0.0.1, where no name server listens: no name look-up leaves the machine.
# The servers are one bench_fleet on 127.60.0.0/16 that also answers QStat's Quake III query;
# QStat asks the same addresses and names as "q3s" servers on the game's port.
#
# Each round runs zerv-query, then QStat (ROUNDS rounds, default 7), each the whole process timed
# from outside: the time until its result is final. Printed: each tool's seconds as
# median [range], the median of the per-round ratios zerv/QStat, and what each found (servers
# listed; hosts reported down, silent or not found), then the machine's load.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
rounds=${2:-7}
here=$(cd "$(dirname "$0")" && pwd)

if [[ -z ${QUELLIN_BENCH_NAMESPACE:-} ]]; then
    [[ $(id -u) -eq 0 ]] || { echo "realistic: run as root (it needs a network namespace)" >&2; exit 2; }
    exec unshare --net --mount env QUELLIN_BENCH_NAMESPACE=1 "$0" "$build" "$rounds"
fi
# shellcheck source=bench/lib.sh
. "$here/lib.sh"

query="$build/tools/zerv-query"
fleet="$build/bench/bench_fleet"
for tool in "$query" "$fleet"; do
    [[ -x $tool ]] || { echo "realistic: $tool not built" >&2; exit 2; }
done
command -v quakestat >/dev/null || { echo "realistic: quakestat not found (apt-get install qstat)" >&2; exit 2; }

ip link set lo up
work=$(mktemp -d)
sink_pid=
trap 'bench_stop_fleets; [[ -n $sink_pid ]] && kill "$sink_pid" 2>/dev/null; rm -rf "$work"' EXIT
echo "nameserver 127.0.0.1" >"$work/resolv.conf"
mount --bind "$work/resolv.conf" /etc/resolv.conf

"$fleet" 14 --octet 60 --quake3 >"$work/fleet.out" 2>&1 &
bench_fleet_pids+=($!)
# Three silent servers: the query arrives and nobody ever answers.
python3 -c '
import socket, time
held = []
for i in (1, 2, 3):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.60.1.%d" % i, 19400))
    held.append(s)
print("ready", flush=True)
time.sleep(3600)
' >"$work/sink.out" 2>&1 &
sink_pid=$!
for out in "$work/fleet.out" "$work/sink.out"; do
    for _ in $(seq 100); do grep -qx ready "$out" 2>/dev/null && break; sleep 0.1; done
    grep -qx ready "$out" || { echo "realistic: stand-ins did not start: $(cat "$out")" >&2; exit 1; }
done

# 20 hosts, the dead ones between the live ones.
{
    for i in $(seq 1 14); do
        echo "127.60.0.$i"
        case $i in
            3) echo 127.60.1.1 ;; 5) echo dogfight.quellin.invalid ;; 7) echo 127.60.1.2 ;;
            9) echo old-server.quellin.invalid ;; 11) echo 127.60.1.3 ;; 13) echo typo.quellin.invalid ;;
        esac
    done
} >"$work/hosts"
sed 's/^/q3s /; s/$/:19400/' "$work/hosts" >"$work/qstat-hosts"

zt=(); qt=(); ratios=()
time_zerv() { bench_time "$work/zout" "$query" --hosts "$work/hosts"; }
time_qstat() { bench_time "$work/qout" quakestat -f "$work/qstat-hosts"; }
time_zerv >/dev/null; time_qstat >/dev/null  # warm-up, not counted
zfound=(); qfound=()
for _ in $(seq "$rounds"); do
    a=$(time_zerv); zfound+=("$(grep -c . "$work/zout" || true)")
    b=$(time_qstat); qfound+=("$(grep -c Bench "$work/qout" || true)")
    zt+=("$a"); qt+=("$b")
    ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f", a / b }')")
done
"$query" --hosts "$work/hosts" >/dev/null 2>"$work/zerr" || true

echo "20 hosts: 14 servers, 3 silent addresses, 3 names that do not resolve; $rounds rounds"
printf '%-12s %28s %s\n' tool "seconds until final" "found"
printf '%-12s %28s %s\n' zerv-query "$(printf '%s\n' "${zt[@]}" | bench_median_range 3)" \
    "servers listed $(printf '%s\n' "${zfound[@]}" | sort -n | uniq | paste -sd/); hosts named on stderr: $(grep -c . "$work/zerr" || true)"
printf '%-12s %28s %s\n' QStat "$(printf '%s\n' "${qt[@]}" | bench_median_range 3)" \
    "servers listed $(printf '%s\n' "${qfound[@]}" | sort -n | uniq | paste -sd/); DOWN $(grep -c DOWN "$work/qout" || true), no answer $(grep -ci 'no response\|timeout' "$work/qout" || true), not resolved $(grep -ci 'not found\|ERROR' "$work/qout" || true)"
echo "QStat's lines for the hosts it did not list:"
grep -v Bench "$work/qout" | sed 's/^/    /' || true
echo "zerv-query's stderr:"
sed 's/^/    /' "$work/zerr"
echo "ratio zerv/QStat (median of rounds): $(printf '%s\n' "${ratios[@]}" | bench_median_range 3)"
echo "load 1/5/15 min: $(bench_load)"
