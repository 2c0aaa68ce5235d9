#!/usr/bin/env bash
# zerv --add-host as the server window starts it: a fresh Quellin adds the host after its list,
# a later start hands its hosts to the running one (which appends only those not there yet and
# takes a value that is no address nowhere), and the running Quellin saves them at its end.
# Runs in a network namespace of its own with loopback only (root and unshare; skipped
# otherwise), on the offscreen platform, with configuration folders of its own.
set -euo pipefail
zerv=${1:?usage: add_host_handover.sh ZERV}
if [ "${QUELLIN_IN_NAMESPACE:-}" != 1 ]; then
    [ "$(id -u)" -eq 0 ] || { echo "skipped: a network namespace of its own needs root"; exit 77; }
    command -v unshare >/dev/null || { echo "skipped: unshare is not installed"; exit 77; }
    unshare -n true 2>/dev/null || { echo "skipped: cannot make a network namespace"; exit 77; }
    QUELLIN_IN_NAMESPACE=1 exec unshare -n "$0" "$@"
fi
ip link set lo up 2>/dev/null || true

work=$(mktemp -d)
first=
cleanup() {
    [ -n "$first" ] && kill "$first" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/runtime" "$work/config" "$work/data"
chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export HOME="$work" QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='*=false'
unset DBUS_SESSION_BUS_ADDRESS
saved="$work/config/Quellin/savedips.ini"

"$zerv" --add-host 10.77.0.1 >"$work/first.log" 2>&1 &
first=$!
# Running once it listens for later starts.
for _ in $(seq 200); do
    compgen -G "$work/runtime/quellin-*.sock" >/dev/null && break
    sleep 0.05
done
compgen -G "$work/runtime/quellin-*.sock" >/dev/null || { echo "FAIL: zerv never listened"; cat "$work/first.log"; exit 1; }

failed=0
check() {
    if [ "$1" = ok ]; then echo "ok: $2"; else echo "FAIL: $2"; failed=1; fi
}
set +e
"$zerv" --add-host 10.77.0.2 --add-host 10.77.0.1 --add-host 'evil; rm' >"$work/second.log" 2>&1
second=$?
# One more start without hosts: the running Quellin has dealt with the request before it.
"$zerv" hide >/dev/null 2>&1
set -e
[ "$second" -eq 0 ] && check ok "a later start hands over and ends" ||
    check no "a later start hands over and ends (exit $second)"
grep -q 'not "evil; rm"' "$work/second.log" && check ok "a value that is no address is named" ||
    check no "a value that is no address is named: $(cat "$work/second.log")"
kill -TERM "$first"
wait "$first" || true
first=
[ -f "$saved" ] || { echo "FAIL: nothing saved"; cat "$work/first.log"; exit 1; }
tr -d '\r' <"$saved" >"$work/saved"
[ "$(grep -c '^10\.77\.0\.1$' "$work/saved")" -eq 1 ] &&
    check ok "the fresh start's host is in the list once" ||
    check no "the fresh start's host is in the list once"
[ "$(grep -c '^10\.77\.0\.2$' "$work/saved")" -eq 1 ] &&
    check ok "the handed-over host is saved" || check no "the handed-over host is saved"
[ "$(tail -n 2 "$work/saved" | tr '\n' ' ')" = "10.77.0.1 10.77.0.2 " ] &&
    check ok "both after the list's own lines" ||
    check no "both after the list's own lines: $(cat "$work/saved")"
! grep -q evil "$work/saved" && check ok "nothing else is added" || check no "nothing else is added"
exit "$failed"
