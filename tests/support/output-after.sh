#!/bin/sh
# Runs a test and hands on its output once it has ended. A service that the test's private bus
# started (a desktop portal, a keyring) can outlive the test and keep open whatever output it
# inherited; CTest would then wait on that pipe until its time-out, though the test had passed.
# So the test writes to a file of its own, in a process group of its own, and whatever is left
# of that group once the test has ended is ended too.
log=$(mktemp) || exit 1
setsid "$@" >"$log" 2>&1 &
pid=$!
# CTest's time-out ends the test's whole group, not just this script.
trap 'kill -KILL "-$pid" 2>/dev/null; rm -f "$log"; exit 143' TERM INT
wait "$pid"
rc=$?
if kill -TERM "-$pid" 2>/dev/null; then
    n=0
    while kill -0 "-$pid" 2>/dev/null && [ $n -lt 30 ]; do
        sleep 0.1
        n=$((n + 1))
    done
    kill -KILL "-$pid" 2>/dev/null
fi
cat "$log"
rm -f "$log"
exit $rc
