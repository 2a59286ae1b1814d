#!/usr/bin/env bash
# npm packages for the MCP test and benchmark peers (official MCP SDK client and server),
# installed from the committed lock file. Quick when the lock file has not changed.
set -euo pipefail
dir=tests/node/mcp
[ -f "$dir/package-lock.json" ] || exit 0
stamp="$dir/node_modules/.varno-lock.sha256"
want=$(sha256sum "$dir/package-lock.json" | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
  exit 0
fi
echo "setup: npm ci in $dir"
(cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
echo "$want" > "$stamp"
