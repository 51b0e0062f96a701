#!/bin/sh
# Scraper benchmark against a peer measured in the same run: parse time of
# every site's pattern on a 1 MiB page with 500 entries, against Python's
# re with the same pattern on the same bytes. (The whole run of velmora-cli
# is measured by bench/run/run.sh.)
# Usage: bench/scrapers/run.sh BUILD_DIR   (scraper_parse_bench built there)
set -eu
BUILD=${1:?usage: run.sh BUILD_DIR}
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d)
cleanup() { rm -rf "$WORK"; }
trap cleanup EXIT

echo "== parse: 1 MiB page, 500 entries, best of 5 (ms)"
"$BUILD/bench/scrapers/scraper_parse_bench" "$WORK" > "$WORK/velmora.tsv"
python3 "$HERE/python_re_parse.py" "$WORK" > "$WORK/python.tsv"
python3 - "$WORK/velmora.tsv" "$WORK/python.tsv" <<'PY'
import sys
ours = [l.split("\t") for l in open(sys.argv[1]).read().split("\n") if l]
peer = [l.split("\t") for l in open(sys.argv[2]).read().split("\n") if l]
print(f"{'site':>4} {'rows':>6} {'re matches':>10} {'velmora':>9} {'python re':>9} {'ratio':>6}")
total_ours = total_peer = 0.0
for (i, _, rows, ms), (_, matches, pms) in zip(ours, peer):
    total_ours += float(ms); total_peer += float(pms)
    print(f"{i:>4} {rows:>6} {matches:>10} {float(ms):9.2f} {float(pms):9.2f} {float(ms)/float(pms):6.2f}")
print(f"total velmora {total_ours:.1f} ms, python re {total_peer:.1f} ms, ratio {total_ours/total_peer:.2f}")
PY
