#!/usr/bin/env bash
# compare_qstat.sh: times zerv-query against QStat on the same loopback fleet of servers.
#
#   bench/compare_qstat.sh [BUILD_DIR] [RUNS] [SIZES...]
#
# BUILD_DIR is the CMake build directory (default: build), RUNS the timed pairs per size
# (default 7), SIZES the fleet sizes (default: 1000 10000 50000). Needs QStat's `quakestat`
# (Debian package qstat).
#
# bench_fleet serves every server on 127.50.0.0/16 onwards (BENCH_OCTET=N: 127.N.0.0/16), port 19400, each address on a
# socket of its own; it answers this game's query and the Quake III queries QStat sends
# ("getinfo", "getstatus"). Both tools get the same addresses from a file. Each run is the whole
# process, start-up included, timed from outside; the tools run in interleaved pairs
# (zerv-query, QStat, zerv-query, ...) so that a change in the machine's speed hits both alike.
# Printed per size: each tool's wall time as median [range], the median [range] of the per-pair
# ratios zerv-query/QStat (below 1: zerv-query is faster), the servers each tool listed, and the
# machine's load after the size's pairs. Nothing leaves 127.0.0.0/8.
set -euo pipefail

here=$(dirname "$0")
# shellcheck source=bench/lib.sh
. "$here/lib.sh"

build=${1:-build}
runs=${2:-7}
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
trap 'bench_stop_fleets; rm -rf "$work"' EXIT
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

largest=0
for n in "${sizes[@]}"; do ((n > largest)) && largest=$n; done
bench_start_fleets "$fleet" "$work" "$largest" --quake3
echo "load before: $(bench_load)"

printf '%8s %24s %24s %24s %12s  %s\n' servers "zerv-query s" "QStat s" "ratio zerv/QStat" \
    "listed z/Q" "load 1/5/15 min"
for n in "${sizes[@]}"; do
    bench_hosts "$n" >"$work/hosts"
    sed 's/^/q3s /; s/$/:19400/' "$work/hosts" >"$work/qstat-hosts"
    zerv=(); qstat=(); ratios=()
    bench_time "$work/out" "$query" --hosts "$work/hosts" >/dev/null  # warm-up, not counted
    bench_time "$work/out" quakestat -f "$work/qstat-hosts" >/dev/null
    for _ in $(seq "$runs"); do
        a=$(bench_time "$work/out" "$query" --hosts "$work/hosts")
        listedZ=$(wc -l <"$work/out")
        b=$(bench_time "$work/out" quakestat -f "$work/qstat-hosts")
        listedQ=$(grep -c Bench "$work/out" || true)
        zerv+=("$a"); qstat+=("$b")
        ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f", a / b }')")
    done
    printf '%8d %24s %24s %24s %12s  %s\n' "$n" \
        "$(printf '%s\n' "${zerv[@]}" | bench_median_range 3)" \
        "$(printf '%s\n' "${qstat[@]}" | bench_median_range 3)" \
        "$(printf '%s\n' "${ratios[@]}" | bench_median_range 3)" "$listedZ/$listedQ" "$(bench_load)"
done
