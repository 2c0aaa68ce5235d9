#!/usr/bin/env bash
# zerv-query --lan in network namespaces of this test's own: a server on the same link as the
# searching machine is found by its name; a server one router away (reachable, as a plain query
# shows) is not, as broadcasts stay on their link. Needs root and iproute2 ("ip netns"): without
# the rights to make namespaces it is skipped (exit 77). Every address lives inside the
# namespaces; the machine's own network is never touched. The namespaces go away at the end,
# also after a failure.
#
#   query  10.77.0.2/24 ──veth── 10.77.0.1/24  lan  10.78.0.254/24 ──veth── 10.78.0.1/24  far
#          zerv-query            zerv-emulator (routes)                      zerv-emulator
set -euo pipefail
query=${1:?usage: lan_search_netns.sh ZERV_QUERY ZERV_EMULATOR}
emulator=${2:?}

skip() {
    echo "skipped: $*"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "making network namespaces needs root"
command -v ip >/dev/null || skip "ip (iproute2) is not installed"

prefix="quellin-lan-$$"
q="$prefix-q" lan="$prefix-l" far="$prefix-f"
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    for ns in "$q" "$lan" "$far"; do ip netns delete "$ns" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$q" 2>"$work/netns.err" || skip "cannot make a network namespace: $(cat "$work/netns.err")"
ip netns add "$lan"
ip netns add "$far"
for ns in "$q" "$lan" "$far"; do ip -n "$ns" link set lo up; done
# The link of the search: each end made inside the namespaces, never in the machine's own.
ip -n "$lan" link add vl type veth peer name vq netns "$q"
ip -n "$lan" addr add 10.77.0.1/24 broadcast + dev vl
# The searching side's address without a broadcast address, as "ip addr add" leaves it: the
# search takes its network's.
ip -n "$q" addr add 10.77.0.2/24 dev vq
# A network beyond: routed through the LAN namespace.
ip -n "$lan" link add vr type veth peer name vf netns "$far"
ip -n "$lan" addr add 10.78.0.254/24 broadcast + dev vr
ip -n "$far" addr add 10.78.0.1/24 broadcast + dev vf
for link in "$lan vl" "$lan vr" "$q vq" "$far vf"; do
    set -- $link
    ip -n "$1" link set dev "$2" up
done
ip netns exec "$lan" sysctl -q -w net.ipv4.ip_forward=1
ip -n "$q" route add 10.78.0.0/24 via 10.77.0.1
ip -n "$far" route add 10.77.0.0/24 via 10.78.0.254

# Each namespace's own configuration folder: nothing of the user's is read.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" HOME="$work"

start_emulator() {
    local ns=$1 name=$2 log=$3
    ip netns exec "$ns" "$emulator" --bind 0.0.0.0 --name "$name" --players 3 2>"$log" &
    pids+=($!)
    for _ in $(seq 100); do
        grep -q "answering on" "$log" 2>/dev/null && return 0
        sleep 0.05
    done
    echo "FAIL: the emulator in $ns did not start:"
    cat "$log"
    exit 1
}
start_emulator "$lan" "LAN test server" "$work/lan.log"
start_emulator "$far" "Routed test server" "$work/far.log"

failed=0
check() {
    if [ "$1" = ok ]; then echo "ok: $2"; else echo "FAIL: $2"; failed=1; fi
}

# The far server answers a plain query: it is reachable, only not on the link.
set +e
ip netns exec "$q" "$query" --wait 800 10.78.0.1 >"$work/direct.out" 2>"$work/direct.err"
direct=$?
ip netns exec "$q" "$query" --lan --wait-ms 800 >"$work/lan.out" 2>"$work/lan.err"
status=$?
set -e
echo "--- zerv-query 10.78.0.1 (exit $direct)"
cat "$work/direct.out" "$work/direct.err"
echo "--- zerv-query --lan (exit $status)"
cat "$work/lan.out" "$work/lan.err"

[ "$direct" -eq 0 ] && grep -q $'^10\.78\.0\.1\tRouted test server\t' "$work/direct.out" &&
    check ok "the routed server answers a query sent to it" ||
    check no "the routed server answers a query sent to it"
[ "$status" -eq 0 ] && check ok "--lan exits 0 when a server answered" ||
    check no "--lan exits 0 when a server answered (exit $status)"
grep -q $'^10\.77\.0\.1\tLAN test server\tDogfight\tCanyon\t3/8\t[0-9]* ms$' "$work/lan.out" &&
    check ok "the server on the link is found by its name, as a pass prints it" ||
    check no "the server on the link is found by its name, as a pass prints it"
[ "$(wc -l <"$work/lan.out")" -eq 1 ] && check ok "it is listed once" ||
    check no "it is listed once"
! grep -q "Routed test server" "$work/lan.out" &&
    check ok "the server beyond the router is not found" ||
    check no "the server beyond the router is not found"

# --json: the same server as the JSON of a pass.
ip netns exec "$q" "$query" --lan --json --wait-ms 400 >"$work/json.out" 2>&1 || true
grep -q '^\[{"address":"10.77.0.1",.*"name":"LAN test server".*}\]$' "$work/json.out" &&
    check ok "--json lists it as a pass's JSON" ||
    check no "--json lists it as a pass's JSON: $(cat "$work/json.out")"

# With no server on the link: exit status 1, nothing listed.
kill "${pids[0]}" 2>/dev/null || true
wait "${pids[0]}" 2>/dev/null || true
set +e
ip netns exec "$q" "$query" --lan --wait-ms 300 >"$work/none.out" 2>"$work/none.err"
status=$?
set -e
[ "$status" -eq 1 ] && [ ! -s "$work/none.out" ] &&
    check ok "no server on the link: exit 1, nothing listed" ||
    check no "no server on the link: exit 1, nothing listed (exit $status)"

# A namespace without any network that can broadcast (loopback only): exit status 2, the reason
# on stderr.
set +e
ip netns exec "$far" ip link set dev vf down
ip netns exec "$far" "$query" --lan --wait-ms 100 >"$work/lo.out" 2>"$work/lo.err"
status=$?
set -e
[ "$status" -eq 2 ] && grep -q "no network to search" "$work/lo.err" &&
    check ok "loopback only: exit 2, the reason on stderr" ||
    check no "loopback only: exit 2, the reason on stderr (exit $status: $(cat "$work/lo.err"))"

exit "$failed"
