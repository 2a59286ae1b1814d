#!/usr/bin/env bash
# Brand faces for the app: Instrument Sans (TTF) and IBM Plex Sans KR (WOFF2 turned into TTF),
# fetched from the npm registry into build/fonts (ignored by git). The app finds that folder at
# run time (VARNO_FONTS_DIR, or a "fonts" folder next to or above the executable).
# Without them the app falls back to the system's Noto Sans CJK KR and stays usable.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dest="${VARNO_FONTS_DIR:-$root/build/fonts}"
latin_pkg="@expo-google-fonts/instrument-sans@0.4.2"
korean_pkg="@ibm/plex-sans-kr@1.1.0"
want=(InstrumentSans-400.ttf InstrumentSans-500.ttf InstrumentSans-600.ttf InstrumentSans-700.ttf
      IBMPlexSansKR-Regular.ttf IBMPlexSansKR-Medium.ttf IBMPlexSansKR-SemiBold.ttf)

have_all=1
for f in "${want[@]}"; do [ -s "$dest/$f" ] || have_all=0; done
if [ "$have_all" = 1 ]; then exit 0; fi

if ! command -v npm >/dev/null 2>&1; then
  echo "fonts: npm missing; the app will use system fonts" >&2
  exit 0
fi

mkdir -p "$dest"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
if ! npm pack --silent "$latin_pkg" "$korean_pkg" >/dev/null 2>npm.log; then
  echo "fonts: npm pack failed; the app will use system fonts" >&2
  cat npm.log >&2 || true
  exit 0
fi
mkdir latin korean
tar xzf expo-google-fonts-instrument-sans-*.tgz -C latin
tar xzf ibm-plex-sans-kr-*.tgz -C korean --wildcards 'package/fonts/complete/woff2/hinted/*.woff2' 'package/fonts/complete/woff2/hinted/license.txt'
cp latin/package/400Regular/InstrumentSans_400Regular.ttf "$dest/InstrumentSans-400.ttf"
cp latin/package/500Medium/InstrumentSans_500Medium.ttf "$dest/InstrumentSans-500.ttf"
cp latin/package/600SemiBold/InstrumentSans_600SemiBold.ttf "$dest/InstrumentSans-600.ttf"
cp latin/package/700Bold/InstrumentSans_700Bold.ttf "$dest/InstrumentSans-700.ttf"
[ -f latin/package/LICENSE ] && cp latin/package/LICENSE "$dest/InstrumentSans-LICENSE" || true
hinted=korean/package/fonts/complete/woff2/hinted
for w in Regular Medium SemiBold; do
  if command -v woff2_decompress >/dev/null 2>&1; then
    woff2_decompress "$hinted/IBMPlexSansKR-$w.woff2"
    cp "$hinted/IBMPlexSansKR-$w.ttf" "$dest/IBMPlexSansKR-$w.ttf"
  else
    echo "fonts: woff2_decompress missing; Korean falls back to Noto Sans CJK KR" >&2
  fi
done
cp "$hinted/license.txt" "$dest/IBMPlexSansKR-LICENSE.txt"
echo "fonts: installed into $dest"
