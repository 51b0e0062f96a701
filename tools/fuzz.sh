#!/usr/bin/env bash
# Builds the libFuzzer targets into build-fuzz/ (clang, ASan + UBSan) and
# runs each for SECONDS (default 30), two at a time, starting from its seed
# corpus in fuzz/corpus/<target>/. Prints one line per target and exits
# non-zero when any target finds a crash, a leak or a time-out; the input
# that did it is kept in build-fuzz/artifacts/.
#   tools/fuzz.sh [SECONDS]       FUZZ_TARGETS="text codepage" to run some only
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH="${1:-30}"
BUILD_DIR=build-fuzz
CXX_FOR_FUZZ="${FUZZ_CXX:-clang++-14}"
JOBS="${FUZZ_JOBS:-2}"
# An input that takes longer than this is reported as a hang.
PER_INPUT_TIMEOUT=10

if ! command -v "$CXX_FOR_FUZZ" >/dev/null; then
  echo "fuzz: $CXX_FOR_FUZZ not found (tools/setup.sh installs clang-14)" >&2
  exit 1
fi

# Quiet unless it fails; then the whole output.
quietly() {
  local out
  if ! out=$("$@" 2>&1); then
    echo "$out" >&2
    echo "fuzz: build failed" >&2
    exit 1
  fi
}

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
quietly cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$CXX_FOR_FUZZ" \
  "${launcher[@]}" -DVELMORA_BUILD_GUI=OFF -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF \
  -DVELMORA_BUILD_FUZZ=ON

read -r -a targets <<<"${FUZZ_TARGETS:-$(tr '\n' ' ' <"$BUILD_DIR/fuzz_targets.txt")}"
quietly cmake --build "$BUILD_DIR" -j"$(nproc)" --target "${targets[@]/%/_fuzz}"

mkdir -p "$BUILD_DIR/artifacts" "$BUILD_DIR/logs"

# Runs one target; its verdict line goes to logs/<target>.result.
run_target() {
  local target="$1"
  local log="$BUILD_DIR/logs/$target.log"
  local corpus="$BUILD_DIR/corpus/$target"
  local seeds=()
  mkdir -p "$corpus"
  if [ -d "fuzz/corpus/$target" ]; then seeds=("fuzz/corpus/$target"); fi
  local rc=0
  # New inputs go to the build tree's corpus, never to the seeds in the tree.
  "$BUILD_DIR/fuzz/${target}_fuzz" "$corpus" "${seeds[@]}" -max_total_time="$SECONDS_EACH" \
    -timeout="$PER_INPUT_TIMEOUT" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$BUILD_DIR/artifacts/$target-" >"$log" 2>&1 || rc=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ "$rc" -eq 0 ]; then
    echo "fuzz $target: ok, ${runs:-?} inputs in ${SECONDS_EACH}s" >"$BUILD_DIR/logs/$target.result"
  else
    local what artifact
    what=$(grep -m1 -oE 'ERROR: libFuzzer: [a-z-]+|ERROR: LeakSanitizer|ERROR: AddressSanitizer: [a-z-]+|runtime error|property broken: .*' "$log" || true)
    artifact=$(sed -n 's/.*Test unit written to //p' "$log" | head -1)
    echo "fuzz $target: FAILED (${what:-exit $rc}) input: ${artifact:-none}, log: $log" \
      >"$BUILD_DIR/logs/$target.result"
  fi
  return "$rc"
}

status=0
pids=()
names=()
for target in "${targets[@]}"; do
  run_target "$target" &
  pids+=($!)
  names+=("$target")
  if ((${#pids[@]} >= JOBS)); then
    wait "${pids[0]}" || status=1
    cat "$BUILD_DIR/logs/${names[0]}.result"
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
  fi
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || status=1
  cat "$BUILD_DIR/logs/${names[$i]}.result"
done
exit $status
