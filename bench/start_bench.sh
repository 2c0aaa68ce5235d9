#!/usr/bin/env bash
# start_bench.sh: how lean zerv-query starts. Side by side in one run, with farm-bench (pairs
# A B A B ..., medians and the ratio taken pair by pair):
#   1. `zerv-query --version` against a bare Qt Core + Network program (build/bench/bench_bare_qt);
#   2. one scan of one server: zerv-query against one zerv-emulator on 127.62.0.1, wall time and
#      peak memory;
#   3. one scan of 1 000 servers (build/bench/bench_fleet on 127.50.0.0/16): zerv-query (A)
#      against QStat's quakestat (B) on the same addresses;
# 2 and 3 in a network namespace with nothing but loopback (as root);
# and the shared libraries each loads (ldd).
#
#   bench/start_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
runs=${2:-21}
query="$build/tools/zerv-query"
bare="$build/bench/bench_bare_qt"
emulator="$build/tools/zerv-emulator"
for tool in "$query" "$bare" "$emulator"; do
    [[ -x $tool ]] || { echo "start_bench: $tool not built" >&2; exit 2; }
done
command -v farm-bench >/dev/null || { echo "start_bench: farm-bench not found" >&2; exit 2; }

echo "== load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== shared libraries loaded (ldd lines)"
echo "zerv-query: $(ldd "$query" | wc -l)   bench_bare_qt: $(ldd "$bare" | wc -l)"
if ldd "$query" | grep -q libcurl; then echo "zerv-query loads libcurl"; fi

echo "== 1. start: zerv-query --version (A) against the bare Qt program (B)"
farm-bench -n "$runs" --warmup 3 --vs "$bare" -- "$query" --version

echo "== 2. one server: zerv-query --wait 1000 127.62.0.1 against one zerv-emulator"
if [[ $(id -u) -ne 0 ]]; then
    echo "skipped: needs root for a network namespace with nothing but loopback"
else
    # shellcheck disable=SC2016 # expanded by the inner shell
    unshare -n bash -c '
        ip link set lo up
        "$1" --bind 127.62.0.1 --name "start bench" 2>/dev/null &
        emulator=$!
        trap "kill $emulator 2>/dev/null || true" EXIT
        for _ in $(seq 50); do
            "$2" --wait 300 127.62.0.1 >/dev/null 2>&1 && break
            sleep 0.1
        done
        farm-bench -n "$3" --warmup 2 -- "$2" --wait 1000 127.62.0.1
    ' bash "$emulator" "$query" "$runs"
fi

echo "== 3. 1000 servers: zerv-query --hosts FILE (A) against quakestat -f FILE (B)"
fleet="$build/bench/bench_fleet"
if [[ $(id -u) -ne 0 ]] || ! command -v quakestat >/dev/null || [[ ! -x $fleet ]]; then
    echo "skipped: needs root, quakestat (Debian package qstat) and build/bench/bench_fleet"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    awk 'BEGIN { for (i = 0; i < 1000; ++i) printf "127.50.%d.%d\n", int(i / 254), i % 254 + 1 }' \
        >"$work/hosts"
    sed 's/^/q3s /; s/$/:19400/' "$work/hosts" >"$work/qstat-hosts"
    # shellcheck disable=SC2016 # expanded by the inner shell
    unshare -n bash -c '
        ip link set lo up
        "$1" 1000 --quake3 >"$2/fleet.out" 2>&1 &
        fleet=$!
        trap "kill $fleet 2>/dev/null || true" EXIT
        for _ in $(seq 100); do grep -q ready "$2/fleet.out" && break; sleep 0.1; done
        farm-bench -n "$4" --warmup 3 --vs "quakestat -f $2/qstat-hosts" -- \
            "$3" --hosts "$2/hosts"
    ' bash "$fleet" "$work" "$query" "$runs"
fi
echo "== load after: $(cut -d' ' -f1-3 /proc/loadavg)"
