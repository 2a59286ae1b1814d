#!/usr/bin/env bash
# Runs a command on a private session bus with an unlocked secret service of its own, so the
# keyring path is tested for real without touching the user's keyring.
set -euo pipefail
if [ -z "${VARNO_IN_PRIVATE_BUS:-}" ]; then
  export VARNO_IN_PRIVATE_BUS=1
  exec dbus-run-session -- "$0" "$@"
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
eval "$(printf 'varno-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
export VARNO_EXPECT_KEYRING=1
"$@"
