#!/usr/bin/env bash
# npm packages for the backend conformance tests (the official JavaScript client and ws).
set -euo pipefail
dir=tests/node/supabase
[ -f "$dir/package-lock.json" ] || exit 0
stamp="$dir/node_modules/.varno-lock"
if [ -f "$stamp" ] && cmp -s "$dir/package-lock.json" "$stamp"; then
  exit 0
fi
(cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
cp "$dir/package-lock.json" "$stamp"
