#!/usr/bin/env bash
# compare_minimal.sh: zerv-query's rate against a minimal scanner on the same loopback fleet.
#
#   bench/compare_minimal.sh [BUILD_DIR] [RUNS] [SIZES...]
#
# BUILD_DIR is the CMake build directory (default: build), RUNS the pairs per size (default 5),
# SIZES the fleet sizes (default: 10000 50000 100000 200000). The yardstick is
# build/bench/minimal_scanner: no Qt, one sendto per address, one recvfrom per reply. The tools
# take turns (zerv-query, minimal, zerv-query, ...) on one fleet, each run the whole process
# timed from outside. Printed per size: each tool's rate (servers listed per second of wall
# time) as median [range], the median of the per-pair rate ratios zerv/minimal (above 1:
# zerv-query is faster), the servers each listed, zerv-query's microseconds per server (flat
# when the pass is linear), and the machine's load. zerv-query reads at most 100 000 hosts from a
# file; past that the rest are given on its command line. Nothing leaves 127.0.0.0/8.
set -euo pipefail

here=$(dirname "$0")
# shellcheck source=bench/lib.sh
. "$here/lib.sh"

build=${1:-build}
runs=${2:-5}
shift $(($# < 2 ? $# : 2))
sizes=("${@:-10000 50000 100000 200000}")
read -r -a sizes <<<"${sizes[*]}"

query="$build/tools/zerv-query"
minimal="$build/bench/minimal_scanner"
fleet="$build/bench/bench_fleet"
for tool in "$query" "$minimal" "$fleet"; do
    [[ -x $tool ]] || { echo "compare_minimal: $tool not built" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'bench_stop_fleets; rm -rf "$work"' EXIT
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

# zerv-query over $work/hosts: the first 100 000 from a file, the rest as arguments (with room
# for them on the stack).
run_zerv() {
    head -n 100000 "$work/hosts" >"$work/zhosts"
    local rest=()
    mapfile -t rest < <(tail -n +100001 "$work/hosts")
    (ulimit -s unlimited 2>/dev/null || true; exec "$query" --hosts "$work/zhosts" "${rest[@]}")
}

largest=0
for n in "${sizes[@]}"; do ((n > largest)) && largest=$n; done
bench_start_fleets "$fleet" "$work" "$largest"

printf '%8s %26s %26s %18s %14s %10s  %s\n' servers "zerv-query servers/s" \
    "minimal servers/s" "ratio zerv/minimal" "listed z/m" "us/server" "load"
for n in "${sizes[@]}"; do
    bench_hosts "$n" >"$work/hosts"
    rates_z=(); rates_m=(); ratios=(); perServer=()
    bench_time "$work/out" run_zerv >/dev/null  # warm-up, not counted
    for _ in $(seq "$runs"); do
        a=$(bench_time "$work/out" run_zerv)
        listedZ=$(wc -l <"$work/out")
        b=$(bench_time "$work/out" "$minimal" "$work/hosts")
        listedM=$(wc -l <"$work/out")
        rz=$(awk -v l="$listedZ" -v t="$a" 'BEGIN { printf "%.0f", l / t }')
        rm=$(awk -v l="$listedM" -v t="$b" 'BEGIN { printf "%.0f", l / t }')
        rates_z+=("$rz"); rates_m+=("$rm")
        ratios+=("$(awk -v a="$rz" -v b="$rm" 'BEGIN { printf "%.4f", a / b }')")
        perServer+=("$(awk -v t="$a" -v n="$n" 'BEGIN { printf "%.2f", t * 1e6 / n }')")
    done
    printf '%8d %26s %26s %18s %14s %10s  %s\n' "$n" \
        "$(printf '%s\n' "${rates_z[@]}" | bench_median_range)" \
        "$(printf '%s\n' "${rates_m[@]}" | bench_median_range)" \
        "$(printf '%s\n' "${ratios[@]}" | bench_median_range | cut -d' ' -f1)" \
        "$listedZ/$listedM" "$(printf '%s\n' "${perServer[@]}" | bench_median_range | cut -d' ' -f1)" \
        "$(bench_load)"
done
