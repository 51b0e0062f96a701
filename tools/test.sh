#!/usr/bin/env bash
# Sets everything up and runs the whole test suite: the normal build, the
# same suite under AddressSanitizer + UBSan, and the Qt-free run control
# under ThreadSanitizer (Debian's Qt is not TSan-instrumented).
set -euo pipefail
cd "$(dirname "$0")/.."

export QTWEBENGINE_DISABLE_SANDBOX=1
export XDG_RUNTIME_DIR="$(mktemp -d)"
chmod 700 "$XDG_RUNTIME_DIR"
# One X server for the tests that need a real window system; the others
# pick the offscreen platform themselves.
XVFB=(xvfb-run -a -s "-screen 0 1280x800x24")

status=0
run_suite() {
  local dir="$1"
  shift
  echo "== tests in $dir"
  "${XVFB[@]}" ctest --test-dir "$dir" --output-on-failure -j1 "$@" || status=1
}

tools/setup.sh build -DVELMORA_BUILD_GUI=ON -DVELMORA_BUILD_BENCH=ON
run_suite build
tools/check-install.sh build || status=1

tools/setup.sh build-asan -DVELMORA_SANITIZE=address -DVELMORA_BUILD_GUI=ON -DVELMORA_BUILD_BENCH=OFF
# Qt and WebEngine keep process-lifetime allocations that LeakSanitizer
# would report, and Chromium inside WebEngine frees some objects through a
# base-class size (new-delete-type-mismatch); the other ASan and UBSan
# checks stay on.
ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0 UBSAN_OPTIONS=print_stacktrace=1 run_suite build-asan

tools/setup.sh build-tsan -DVELMORA_SANITIZE=thread -DVELMORA_BUILD_GUI=OFF -DVELMORA_BUILD_BENCH=OFF
TSAN_OPTIONS=halt_on_error=1 run_suite build-tsan -R '^(run|web|scrapers|cli)_test$'

tools/fuzz.sh 30 || status=1

exit $status
