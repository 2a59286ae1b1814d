#!/bin/sh
# Runs the real app under the accessibility bus and reads it through AT-SPI, as a screen reader
# does. Called inside xvfb-run and dbus-run-session:
#   run_atspi.sh VARNO PYTHON STEP...    (steps: see atspi_tree.py)
set -u
varno=$1 python=$2
shift 2
here=$(dirname "$0")
data=$(mktemp -d)
cleanup() {
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
    [ -n "${bus:-}" ] && kill "$bus" 2>/dev/null
    rm -rf "$data"
}
trap cleanup EXIT
# The accessibility bus; Qt exposes its tree there once it is up and asked to.
/usr/libexec/at-spi-bus-launcher --launch-immediately &
bus=$!
if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    wm=$!
fi
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$data/config"
unset QT_QPA_PLATFORM
"$varno" >"$data/varno.log" 2>&1 &
app=$!
"$python" "$here/atspi_tree.py" "$@"
rc=$?
[ $rc -ne 0 ] && cat "$data/varno.log" >&2
exit $rc
