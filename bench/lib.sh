# shellcheck shell=bash
# Helpers the comparison benchmarks share (sourced, not run): fleets, timing, medians.
# Nothing here sends a datagram; every fleet lives on 127.0.0.0/8.

# The first /16 of the fleets: 127.50.0.0/16 unless BENCH_OCTET names another second octet (so
# two benchmarks can run side by side).
bench_octet=${BENCH_OCTET:-50}

# bench_start_fleets FLEET_BIN WORK_DIR COUNT [ARGS...]: serves COUNT servers on
# 127.$bench_octet.0.0/16 onwards, 254 * 256 servers per /16, and waits until every fleet is
# ready. The fleets' pids go to the array bench_fleet_pids.
bench_fleet_pids=()
bench_start_fleets() {
    local fleet=$1 work=$2 count=$3
    shift 3
    local per=$((254 * 256)) octet=$bench_octet left=$count n outs=()
    while ((left > 0)); do
        n=$((left < per ? left : per))
        outs+=("$work/fleet-$octet.out")
        "$fleet" "$n" --octet "$octet" "$@" >"$work/fleet-$octet.out" 2>&1 &
        bench_fleet_pids+=($!)
        left=$((left - n)); octet=$((octet + 1))
    done
    local out
    for out in "${outs[@]}"; do
        for _ in $(seq 600); do
            grep -qx ready "$out" 2>/dev/null && break
            sleep 0.1
        done
        grep -qx ready "$out" 2>/dev/null || { echo "a fleet did not start: $(cat "$out" 2>/dev/null)" >&2; return 1; }
    done
}

bench_stop_fleets() {
    local pid
    for pid in "${bench_fleet_pids[@]}"; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    bench_fleet_pids=()
}

# bench_hosts COUNT: the first COUNT fleet addresses, one a line (the order bench_fleet uses).
bench_hosts() {
    awk -v n="$1" -v base="$bench_octet" 'BEGIN { per = 254 * 256
        for (i = 0; i < n; ++i) { j = i % per
            printf "127.%d.%d.%d\n", base + int(i / per), int(j / 254), j % 254 + 1 } }'
}

# bench_time OUT CMD...: runs CMD with its output in OUT and prints its wall seconds.
bench_time() {
    local out=$1 start end
    shift
    start=$EPOCHREALTIME
    "$@" >"$out" 2>/dev/null || true
    end=$EPOCHREALTIME
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}

# Reads numbers, one a line; prints "median [min-max]" with $1 decimals (default 3).
bench_median_range() {
    sort -g | awk -v d="${1:-3}" '{ v[NR] = $1 } END {
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        f = "%." d "f [%." d "f-%." d "f]"
        printf f, m, v[1], v[NR] }'
}

# The machine's load: the 1, 5 and 15 minute averages.
bench_load() { cut -d' ' -f1-3 /proc/loadavg; }
