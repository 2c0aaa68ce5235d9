#!/bin/sh
# Runs a test program in a network namespace of its own with only loopback up, so that it may
# use 127.0.0.1 and the game's port without meeting any other test. Without the right to make
# one (not root, or a container that forbids it) the test is skipped: exit 77.
if ! unshare -n true 2>/dev/null; then
    echo "SKIP: no network namespace can be made here (needs root and unshare)" >&2
    exit 77
fi
exec unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"
