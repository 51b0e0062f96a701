#!/bin/sh
# Whole-run benchmarks of velmora-cli search (it builds nothing):
#   bench/run/run.sh BUILD_DIR [OTHER_VELMORA_CLI ...]
# The online-play run against one site (the floor) and 13 background curls
# at 0, 50 and 300 ms per site, and the peak memory of a run on 13 pages of
# 64 MiB, and the same run through a tinyproxy of its own against the run
# direct (curls through the proxy and direct as peers). Further velmora-cli
# programs given (an older build, say) are measured the same way, one after
# the other. VELMORA_BENCH_PARTS=times (memory, proxy) runs that part only.
set -eu
if [ $# -lt 1 ] || [ ! -x "$1/cli/velmora-cli" ]; then
    echo "usage: $0 BUILD_DIR [OTHER_VELMORA_CLI ...]   (velmora-cli built in BUILD_DIR)" >&2
    exit 2
fi
build=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
exec python3 "$here/run_bench.py" "$here/../../data/sites" "$build/cli/velmora-cli" "$@"
