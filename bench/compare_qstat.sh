#!/usr/bin/env bash
# compare_qstat.sh: times zerv-query against QStat on the same loopback fleet of servers.
#
#   bench/compare_qstat.sh [BUILD_DIR] [RUNS] [SIZES...]
#
# BUILD_DIR is the CMake build directory (default: build), RUNS the timed runs per tool and size
# (default 5), SIZES the fleet sizes (default: 1000 10000 50000). Needs QStat's `quakestat`
# (Debian package qstat).
#
# One bench_fleet serves every server on 127.50.0.0/16, port 19400, each address on a socket of
# its own; it answers this game's query and the Quake III queries QStat sends ("getinfo",
# "getstatus"). Both tools get the same addresses from a file. Each run is the whole process,
# start-up included, timed from outside; the tools run in turn (zerv-query, QStat, zerv-query,
# ...) so that a change in the machine's speed hits both alike. Printed per size: each tool's
# median wall time, the median of the per-pair ratios zerv-query/QStat (below 1: zerv-query is
# faster) and the servers each tool listed. Nothing leaves 127.0.0.0/8.
set -euo pipefail

build=${1:-build}
runs=${2:-5}
shift $(($# < 2 ? $# : 2))
sizes=("${@:-1000 10000 50000}")
read -r -a sizes <<<"${sizes[*]}"

query="$build/tools/zerv-query"
fleet="$build/bench/bench_fleet"
for tool in "$query" "$fleet"; do
    [[ -x $tool ]] || { echo "compare_qstat: $tool not built" >&2; exit 2; }
done
command -v quakestat >/dev/null || { echo "compare_qstat: quakestat not found (apt-get install qstat)" >&2; exit 2; }

work=$(mktemp -d)
fleet_pid=
cleanup() {
    [[ -n $fleet_pid ]] && kill "$fleet_pid" 2>/dev/null && wait "$fleet_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

largest=0
for n in "${sizes[@]}"; do ((n > largest)) && largest=$n; done
"$fleet" "$largest" --quake3 >"$work/fleet.out" 2>&1 &
fleet_pid=$!
for _ in $(seq 100); do
    grep -q ready "$work/fleet.out" 2>/dev/null && break
    kill -0 "$fleet_pid" 2>/dev/null || { cat "$work/fleet.out" >&2; exit 1; }
    sleep 0.1
done
grep -q ready "$work/fleet.out" || { echo "compare_qstat: the fleet did not start" >&2; exit 1; }

# Wall seconds of one run of "$@", its output kept in $work/out.
time_run() {
    local start end
    start=$EPOCHREALTIME
    "$@" >"$work/out" 2>/dev/null || true
    end=$EPOCHREALTIME
    echo "$start $end" | awk '{ printf "%.4f\n", $2 - $1 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%8s %16s %16s %18s %14s\n' servers "zerv-query s" "QStat s" "ratio zerv/QStat" "listed z/Q"
for n in "${sizes[@]}"; do
    awk -v n="$n" 'BEGIN { for (i = 0; i < n; ++i) printf "127.50.%d.%d\n", int(i / 254), i % 254 + 1 }' >"$work/hosts"
    sed 's/^/q3s /; s/$/:19400/' "$work/hosts" >"$work/qstat-hosts"
    zerv=(); qstat=(); ratios=()
    time_run "$query" --hosts "$work/hosts" >/dev/null  # warm-up, not counted
    time_run quakestat -f "$work/qstat-hosts" >/dev/null
    for _ in $(seq "$runs"); do
        a=$(time_run "$query" --hosts "$work/hosts")
        listedZ=$(wc -l <"$work/out")
        b=$(time_run quakestat -f "$work/qstat-hosts")
        listedQ=$(grep -c Bench "$work/out" || true)
        zerv+=("$a"); qstat+=("$b")
        ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f", a / b }')")
    done
    printf '%8d %16s %16s %18s %14s\n' "$n" \
        "$(printf '%s\n' "${zerv[@]}" | median)" "$(printf '%s\n' "${qstat[@]}" | median)" \
        "$(printf '%s\n' "${ratios[@]}" | median)" "$listedZ/$listedQ"
done
