#!/usr/bin/env bash
# Realtime load on the local stand-in: N members of one team (default 20), each subscribed and
# each upserting M cards (default 200); prints throughput and delivery latency as JSON.
#   bash bench/backend_load.sh [build-dir] [clients] [cards]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
exe=$build/backend/devserver/varno-devbackend
[ -x "$exe" ] || { echo "build varno-devbackend first: cmake --build $build --target varno-devbackend" >&2; exit 1; }
[ -d "$root/tests/node/supabase/node_modules/@supabase/supabase-js" ] || bash "$root/scripts/setup.d/30-backend.sh"
cd "$root/tests/node/supabase"
exec node load.mjs "$exe" "${2:-20}" "${3:-200}"
