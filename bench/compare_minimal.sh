#!/usr/bin/env bash
# compare_minimal.sh: zerv-query's rate against a minimal scanner on the same loopback fleet.
#
#   [BASELINE=PATH] bench/compare_minimal.sh [BUILD_DIR] [RUNS] [SIZES...]
#
# BUILD_DIR is the CMake build directory (default: build), RUNS the rounds per size (default 5),
# SIZES the fleet sizes (default: 10000 50000 100000 200000). The yardstick is
# build/bench/minimal_scanner: no Qt, one sendto per address, one recvfrom per reply. BASELINE
# names another zerv-query (an older build, say) timed in the same rounds. The same scanner with
# --batched (up to 32 datagrams per sendmmsg or recvmmsg, nothing else changed) is the ceiling of
# what batching alone wins on this machine. The tools take turns (zerv-query, minimal, batched,
# [baseline,] zerv-query, ...) on one fleet, each run the whole process timed from outside.
# Printed per size: each tool's rate (servers listed per second of wall time) as median [range],
# the medians of the per-round rate ratios zerv/minimal and batched/minimal (above 1: faster than
# the minimal scanner), the servers each listed, zerv-query's microseconds per server (flat when
# the pass is linear), and the machine's load. zerv-query reads at most 100 000 hosts from
# a file; past that the rest are given on its command line. The fleet starts at 127.50.0.0/16
# (BENCH_OCTET=N: 127.N.0.0/16). Nothing leaves 127.0.0.0/8.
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
baseline=${BASELINE:-}
for tool in "$query" "$minimal" "$fleet" ${baseline:+"$baseline"}; do
    [[ -x $tool ]] || { echo "compare_minimal: $tool not built" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'bench_stop_fleets; rm -rf "$work"' EXIT
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

# A zerv-query ($1) over $work/hosts: the first 100 000 from a file, the rest as arguments (with
# room for them on the stack).
run_zerv() {
    head -n 100000 "$work/hosts" >"$work/zhosts"
    local rest=()
    mapfile -t rest < <(tail -n +100001 "$work/hosts")
    (ulimit -s unlimited 2>/dev/null || true; exec "$1" --hosts "$work/zhosts" "${rest[@]}")
}

# Servers listed per second: listed lines in $work/out over $1 seconds.
rate() { awk -v l="$(wc -l <"$work/out")" -v t="$1" 'BEGIN { printf "%.0f", l / t }'; }

largest=0
for n in "${sizes[@]}"; do ((n > largest)) && largest=$n; done
bench_start_fleets "$fleet" "$work" "$largest"

printf '%8s %24s %24s %8s %24s %8s %12s %9s' servers "zerv-query servers/s" \
    "minimal servers/s" "z/min" "batched servers/s" "bat/min" "listed z/m" "us/server"
[[ -n $baseline ]] && printf ' %24s %8s' "baseline servers/s" "z/base"
printf '  %s\n' "load 1/5/15 min"
for n in "${sizes[@]}"; do
    bench_hosts "$n" >"$work/hosts"
    rz=(); rm=(); rc=(); rb=(); ratios=(); ratiosBatched=(); ratiosBase=(); perServer=()
    bench_time "$work/out" run_zerv "$query" >/dev/null  # warm-up, not counted
    for _ in $(seq "$runs"); do
        t=$(bench_time "$work/out" run_zerv "$query")
        z=$(rate "$t"); listedZ=$(wc -l <"$work/out")
        perServer+=("$(awk -v t="$t" -v n="$n" 'BEGIN { printf "%.2f", t * 1e6 / n }')")
        t=$(bench_time "$work/out" "$minimal" "$work/hosts")
        m=$(rate "$t"); listedM=$(wc -l <"$work/out")
        t=$(bench_time "$work/out" "$minimal" --batched "$work/hosts")
        c=$(rate "$t")
        rz+=("$z"); rm+=("$m"); rc+=("$c")
        ratios+=("$(awk -v a="$z" -v b="$m" 'BEGIN { printf "%.4f", a / b }')")
        ratiosBatched+=("$(awk -v a="$c" -v b="$m" 'BEGIN { printf "%.4f", a / b }')")
        if [[ -n $baseline ]]; then
            t=$(bench_time "$work/out" run_zerv "$baseline")
            b=$(rate "$t"); rb+=("$b")
            ratiosBase+=("$(awk -v a="$z" -v b="$b" 'BEGIN { printf "%.4f", a / b }')")
        fi
    done
    printf '%8d %24s %24s %8s %24s %8s %12s %9s' "$n" \
        "$(printf '%s\n' "${rz[@]}" | bench_median_range 0)" \
        "$(printf '%s\n' "${rm[@]}" | bench_median_range 0)" \
        "$(printf '%s\n' "${ratios[@]}" | bench_median_range | cut -d' ' -f1)" \
        "$(printf '%s\n' "${rc[@]}" | bench_median_range 0)" \
        "$(printf '%s\n' "${ratiosBatched[@]}" | bench_median_range | cut -d' ' -f1)" \
        "$listedZ/$listedM" "$(printf '%s\n' "${perServer[@]}" | bench_median_range | cut -d' ' -f1)"
    if [[ -n $baseline ]]; then
        printf ' %24s %8s' "$(printf '%s\n' "${rb[@]}" | bench_median_range 0)" \
            "$(printf '%s\n' "${ratiosBase[@]}" | bench_median_range | cut -d' ' -f1)"
    fi
    printf '  %s\n' "$(bench_load)"
done
