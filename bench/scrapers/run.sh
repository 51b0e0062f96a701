#!/bin/sh
# Scraper benchmark against a peer measured in the same run: the parse of
# every site on 1, 16 and 64 MiB pages, in-process, against PCRE2-JIT with
# the same pattern on the same bytes; then the user-pattern path (PCRE2
# through CompiledPattern) against Boost.Regex and plain PCRE2-JIT on
# 1 MiB pages. (The whole run of velmora-cli is measured by
# bench/run/run.sh.)
# Usage: bench/scrapers/run.sh BUILD_DIR   (scraper_parse_vs_pcre2_bench built there)
set -eu
BUILD=${1:?usage: run.sh BUILD_DIR}

echo "== parse: every site in-process against PCRE2-JIT, same pattern and bytes"
"$BUILD/bench/scrapers/scraper_parse_vs_pcre2_bench" --mib 1 --mib 16 --mib 64 --runs 11 --user-mib 1
