#!/usr/bin/env bash
# compare_minimal.sh: zerv-query against a minimal scanner on the same loopback fleet, by wall
# time and by the CPU time of each scanner's own process.
#
#   [BASELINE=PATH] bench/compare_minimal.sh [BUILD_DIR] [RUNS] [SIZES...]
#
# BUILD_DIR is the CMake build directory (default: build), RUNS the rounds per size (default 5),
# SIZES the fleet sizes (default: 10000 50000 100000 200000). The yardstick is
# build/bench/minimal_scanner: no Qt, one sendto per address, one recvfrom per reply. BASELINE
# names another zerv-query (an older build, say) timed in the same rounds. The same scanner with
# --batched (up to 32 datagrams per sendmmsg or recvmmsg, nothing else changed) is the ceiling of
# what batching alone wins on this machine. The tools take turns (zerv-query, minimal, batched,
# [baseline,] zerv-query, ...) on one fleet, each run the whole process, started and timed by
# build/bench/bench_cpu_time.
#
# First table, wall time, per size: each tool's rate (servers listed per second of wall time) as
# median [range], the medians of the per-round rate ratios zerv/minimal and batched/minimal (above
# 1: faster than the minimal scanner), the servers each listed, zerv-query's microseconds per
# server (flat when the pass is linear), and the machine's load. The fleet shares the machine's
# cores with the scanner, so wall time also weighs how fast the fleet answers.
#
# Second table, CPU: user + system time of the scanner's process alone (wait4; the fleet's time is
# not in it), per size: each tool's CPU milliseconds as median [range], its CPU microseconds per
# server, its user and system parts (medians), and the median of the per-round ratios zerv/minimal
# (below 1: less CPU than the minimal scanner), against the target of at most 1.1 at 50 000
# servers. Above it, zerv-query's start-up: its CPU for --version (Qt's start, no scan) and for an
# empty host file (the start of a scan with no host), beside a bare Qt Core + Network program.
#
# zerv-query reads at most 100 000 hosts from a file; past that the rest are given on its command
# line. The fleet starts at 127.50.0.0/16 (BENCH_OCTET=N: 127.N.0.0/16). Nothing leaves
# 127.0.0.0/8.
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
launcher="$build/bench/bench_cpu_time"
bare="$build/bench/bench_bare_qt"
baseline=${BASELINE:-}
for tool in "$query" "$minimal" "$fleet" "$launcher" "$bare" ${baseline:+"$baseline"}; do
    [[ -x $tool ]] || { echo "compare_minimal: $tool not built" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'bench_stop_fleets; rm -rf "$work"' EXIT
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

# measure OUT CMD...: runs CMD through the launcher with its output in OUT; sets wall (seconds)
# and cpu, user, sys (milliseconds) of CMD's own process.
wall=0 cpu=0 user=0 sys=0
measure() {
    local out=$1
    shift
    "$launcher" "$work/report" "$@" >"$out" 2>/dev/null || true
    read_report
}
read_report() {
    read -r wall user sys _ <"$work/report"
    cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f", u + s }')
}

# The hosts of $work/hosts for zerv-query: the first 100 000 in $work/zhosts, the rest in zrest.
zrest=()
split_hosts() {
    head -n 100000 "$work/hosts" >"$work/zhosts"
    mapfile -t zrest < <(tail -n +100001 "$work/hosts")
}

# A zerv-query ($1) over $work/hosts, measured like the others, with room for its arguments on
# the stack (the launcher is started by a shell that sets it, and times zerv-query alone).
measure_zerv() {
    # shellcheck disable=SC2016 # expanded by the inner shell
    bash -c 'ulimit -s unlimited 2>/dev/null || true; exec "$@"' zerv \
        "$launcher" "$work/report" "$1" --hosts "$work/zhosts" "${zrest[@]}" \
        >"$work/out" 2>/dev/null || true
    read_report
}

# Servers listed per second: listed lines in $work/out over $1 seconds.
rate() { awk -v l="$(wc -l <"$work/out")" -v t="$1" 'BEGIN { printf "%.0f", l / t }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }
per_server() { awk -v c="$1" -v n="$2" 'BEGIN { printf "%.2f", c * 1e3 / n }'; }
median() { printf '%s\n' "$@" | bench_median_range "${decimals:-0}"; }
median_only() { median "$@" | cut -d' ' -f1; }

# zerv-query's start-up, before any fleet runs: Qt's start alone, and a scan with no host.
: >"$work/empty"
startVersion=(); startEmpty=(); startBare=()
for _ in $(seq "$((runs < 5 ? 5 : runs))"); do
    measure /dev/null "$query" --version; startVersion+=("$cpu")
    measure /dev/null "$query" --hosts "$work/empty"; startEmpty+=("$cpu")
    measure /dev/null "$bare"; startBare+=("$cpu")
done
decimals=1
echo "zerv-query start-up, CPU ms of its process: --version $(median "${startVersion[@]}"), " \
    "empty host file $(median "${startEmpty[@]}"); bare Qt Core + Network program" \
    "$(median "${startBare[@]}")"
decimals=0

largest=0
for n in "${sizes[@]}"; do ((n > largest)) && largest=$n; done
bench_start_fleets "$fleet" "$work" "$largest"

printf '%8s %24s %24s %8s %24s %8s %12s %9s' servers "zerv-query servers/s" \
    "minimal servers/s" "z/min" "batched servers/s" "bat/min" "listed z/m" "us/server"
[[ -n $baseline ]] && printf ' %24s %8s' "baseline servers/s" "z/base"
printf '  %s\n' "load 1/5/15 min"
cpuTable=()
for n in "${sizes[@]}"; do
    bench_hosts "$n" >"$work/hosts"
    split_hosts
    rz=(); rm=(); rc=(); rb=(); ratios=(); ratiosBatched=(); ratiosBase=(); perServer=()
    cz=(); cm=(); cc=(); cb=(); uz=(); sz=(); um=(); sm=(); cpuRatios=(); cpuRatiosBase=()
    measure_zerv "$query"  # warm-up, not counted
    for _ in $(seq "$runs"); do
        measure_zerv "$query"
        z=$(rate "$wall"); listedZ=$(wc -l <"$work/out")
        perServer+=("$(awk -v t="$wall" -v n="$n" 'BEGIN { printf "%.2f", t * 1e6 / n }')")
        cz+=("$cpu"); uz+=("$user"); sz+=("$sys")
        measure "$work/out" "$minimal" "$work/hosts"
        m=$(rate "$wall"); listedM=$(wc -l <"$work/out"); cm+=("$cpu"); um+=("$user"); sm+=("$sys")
        measure "$work/out" "$minimal" --batched "$work/hosts"
        c=$(rate "$wall"); cc+=("$cpu")
        rz+=("$z"); rm+=("$m"); rc+=("$c")
        ratios+=("$(ratio "$z" "$m")")
        ratiosBatched+=("$(ratio "$c" "$m")")
        cpuRatios+=("$(ratio "${cz[-1]}" "${cm[-1]}")")
        if [[ -n $baseline ]]; then
            measure_zerv "$baseline"
            b=$(rate "$wall"); rb+=("$b"); cb+=("$cpu")
            ratiosBase+=("$(ratio "$z" "$b")")
            cpuRatiosBase+=("$(ratio "${cz[-1]}" "$cpu")")
        fi
    done
    printf '%8d %24s %24s %8s %24s %8s %12s %9s' "$n" \
        "$(median "${rz[@]}")" "$(median "${rm[@]}")" "$(decimals=3 median_only "${ratios[@]}")" \
        "$(median "${rc[@]}")" "$(decimals=3 median_only "${ratiosBatched[@]}")" \
        "$listedZ/$listedM" "$(decimals=3 median_only "${perServer[@]}")"
    if [[ -n $baseline ]]; then
        printf ' %24s %8s' "$(median "${rb[@]}")" "$(decimals=3 median_only "${ratiosBase[@]}")"
    fi
    printf '  %s\n' "$(bench_load)"

    czMedian=$(median_only "${cz[@]}"); cmMedian=$(median_only "${cm[@]}")
    cpuRatio=$(decimals=3 median_only "${cpuRatios[@]}")
    target=""
    if ((n == 50000)); then
        target=$(awk -v r="$cpuRatio" 'BEGIN { print (r <= 1.1) ? "met" : "missed" }')
    fi
    line=$(printf '%8d %20s %7s %6s %6s %20s %7s %6s %6s %20s %8s %7s' "$n" \
        "$(median "${cz[@]}")" "$(per_server "$czMedian" "$n")" \
        "$(median_only "${uz[@]}")" "$(median_only "${sz[@]}")" \
        "$(median "${cm[@]}")" "$(per_server "$cmMedian" "$n")" \
        "$(median_only "${um[@]}")" "$(median_only "${sm[@]}")" \
        "$(median "${cc[@]}")" "$cpuRatio" "$target")
    if [[ -n $baseline ]]; then
        line+=$(printf ' %20s %8s' "$(median "${cb[@]}")" \
            "$(decimals=3 median_only "${cpuRatiosBase[@]}")")
    fi
    cpuTable+=("$line")
done

echo
echo "CPU of each scanner's own process (user + system ms, median [range] of $runs rounds)"
printf '%8s %20s %7s %6s %6s %20s %7s %6s %6s %20s %8s %7s' servers "zerv-query ms" "us/srv" \
    user sys "minimal ms" "us/srv" user sys "batched ms" "z/min" "<=1.1@50k"
[[ -n $baseline ]] && printf ' %20s %8s' "baseline ms" "z/base"
printf '\n'
printf '%s\n' "${cpuTable[@]}"
