#!/usr/bin/env bash
# Peak memory of zerv-query over long host files: for each count (default 100 000 and 1 000 000)
# a file of that many distinct loopback addresses where nothing listens (127.100.0.0 upwards), one
# pass with --hosts, measured by /usr/bin/time -v. Runs in a network namespace with nothing but
# loopback (as root), so no datagram can leave the machine.
#
#   bench/query_memory.sh [BUILD_DIR] [COUNT...]
set -euo pipefail

build_dir=${1:-build}
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(100000 1000000)
query="$(cd "$build_dir" && pwd)/tools/zerv-query"
[ -x "$query" ] || { echo "no $query; build zerv-query first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "run as root: the scan runs in its own network namespace" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "zerv-query --wait 200 --hosts FILE, loopback addresses where nothing listens"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%10s  %12s  %10s  %s\n' hosts "peak RSS KB" "wall s" status
for count in "${counts[@]}"; do
    file="$work/hosts-$count.txt"
    awk -v n="$count" 'BEGIN { for (i = 0; i < n; i++)
        printf "127.%d.%d.%d\n", 100 + int(i / 65536) % 100, int(i / 256) % 256, i % 256 }' >"$file"
    report="$work/time-$count.txt"
    status=0
    # shellcheck disable=SC2016 # expanded by the inner shell
    unshare -n sh -c 'ip link set lo up && exec /usr/bin/time -v -o "$1" "$2" --wait 200 --hosts "$3"' \
        sh "$report" "$query" "$file" >/dev/null 2>"$work/stderr-$count.txt" || status=$?
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$report")
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$report")
    printf '%10s  %12s  %10s  %s\n' "$count" "$rss" "$wall" "$status"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
