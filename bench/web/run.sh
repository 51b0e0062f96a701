#!/bin/sh
# Runs the web benchmarks of an existing build (it builds nothing):
#   bench/web/run.sh BUILD_DIR
# `velmora-cli fetch` against `curl -s` at 1, 16 and 60 MiB, process against
# process, as time ratios with peak memory; the encoders in MB/s, then
# Python's urllib.parse as a peer.
set -eu
if [ $# -ne 1 ] || [ ! -x "$1/bench/web/web_fetch_bench" ]; then
    echo "usage: $0 BUILD_DIR   (with bench/web built in it)" >&2
    exit 2
fi
build=$1
here=$(dirname "$0")
"$build/bench/web/web_fetch_bench" --cli "$build/cli/velmora-cli" --runs 9
echo
"$build/bench/web/web_encoders_bench" --benchmark_min_time=0.3
echo
python3 "$here/encoders_peer.py"
