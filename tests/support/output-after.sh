#!/bin/sh
# Runs a test and hands on its output once it has ended. A service that the test's private bus
# started (a desktop portal, a keyring) can outlive the test and keep open whatever output it
# inherited; CTest would then wait on that pipe until its time-out, though the test had passed.
# So the test writes to a file of its own.
log=$(mktemp) || exit 1
"$@" >"$log" 2>&1
rc=$?
cat "$log"
rm -f "$log"
exit $rc
