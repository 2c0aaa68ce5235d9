#!/bin/bash
# zerv-listd under load, on loopback only (as root: it runs in a network namespace of its own).
#   bench/listd_bench.sh [BUILD_DIR] [SECONDS]
# 1. The daemon with 10 000 hosts seeded (--seed-for-bench), then wrk on GET /list.txt and
#    GET /servers.json with 200 connections, each plain and with "Accept-Encoding: gzip" (the
#    compressed copy): requests/s, p99 latency, the daemon's memory.
# 2. 1 000 announcements a second from 1 000 loopback sources for SECONDS (default 5):
#    the count of 202 and 429 answers.
# 3. kill -9 during a second such load, then the database checked (PRAGMA integrity_check)
#    and its hosts counted.
# Needs the Debian packages wrk, curl and python3; builds the targets zerv-listd and
# listd_announcer first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-5}
build=$(cd "$build" && pwd)

if [ -z "${LISTD_BENCH_INSIDE:-}" ]; then
    for tool in wrk curl python3; do
        command -v "$tool" >/dev/null || { echo "listd_bench: needs $tool" >&2; exit 1; }
    done
    cmake --build "$build" --target zerv-listd listd_announcer -j2 >/dev/null
    exec env LISTD_BENCH_INSIDE=1 unshare -n "$0" "$build" "$seconds"
fi
ip link set lo up

work=$(mktemp -d)
daemon_pid=
cleanup() {
    [ -n "$daemon_pid" ] && kill "$daemon_pid" 2>/dev/null && wait "$daemon_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
port=18480
cat >"$work/listd.ini" <<INI
[listd]
connection-limit = 2000
per-ip-connection-limit = 1000
max-known-hosts = 100000
recheck-pace-ms = 300
INI

start_daemon() {
    "$build/tools/zerv-listd" --listen 127.0.0.1:$port --data "$work/data" \
        --config "$work/listd.ini" --allow-loopback "$@" 2>"$work/log" &
    daemon_pid=$!
    for _ in $(seq 300); do
        grep -q "listening on" "$work/log" && return 0
        sleep 0.1
    done
    echo "listd_bench: the daemon did not start: $(cat "$work/log")" >&2
    exit 1
}

memory() {
    awk '/VmRSS|VmHWM/ {printf "%s %s %s  ", $1, $2, $3}' "/proc/$daemon_pid/status"
    echo
}

count_hosts() {
    python3 - "$work/data/listd.sqlite" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
print("integrity_check:", db.execute("PRAGMA integrity_check").fetchone()[0])
print("hosts:", db.execute("SELECT COUNT(*) FROM hosts").fetchone()[0])
PY
}

echo "== 10 000 hosts seeded"
start_daemon --seed-for-bench 10000
sleep 3
gzip_header="Accept-Encoding: gzip"
for path in /list.txt /servers.json; do
    printf '%s: %s bytes, gzip %s bytes\n' "$path" \
        "$(curl -s "http://127.0.0.1:$port$path" | wc -c)" \
        "$(curl -s -H "$gzip_header" "http://127.0.0.1:$port$path" | wc -c)"
done
echo -n "memory after start: "; memory
for path in /list.txt /servers.json; do
    for encoding in plain gzip; do
        echo "== wrk GET $path ($encoding), 200 connections, 2 threads, 10 s"
        header=()
        [ "$encoding" = gzip ] && header=(-H "$gzip_header")
        wrk -t2 -c200 -d10s --latency "${header[@]}" "http://127.0.0.1:$port$path" |
            grep -E "Requests/sec|Transfer/sec|99%|Socket errors|Non-2xx"
        echo -n "memory: "; memory
    done
done

echo "== announcements: 1000/s for $seconds s from 1 000 sources"
"$build/bench/listd_announcer" $port 1000 "$seconds"
echo -n "memory: "; memory
echo "refusals logged: $(grep -c 'refused announcement' "$work/log" || true)"
kill "$daemon_pid"; wait "$daemon_pid" || true; daemon_pid=

echo "== kill -9 during announcements and the re-checks of the 10 000 hosts"
start_daemon
"$build/bench/listd_announcer" $port 1000 "$seconds" >/dev/null &
load=$!
sleep $((seconds / 2 + 1))
kill -9 "$daemon_pid"; wait "$daemon_pid" 2>/dev/null || true; daemon_pid=
wait "$load" || true
count_hosts
start_daemon
echo "reopened: $(grep -c 'listening on' "$work/log") start, list.txt $(curl -s http://127.0.0.1:$port/list.txt | wc -l) lines"
