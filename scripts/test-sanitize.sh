#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every tier ctest knows (unit, net, gui, soak, as they exist). Any sanitizer report
# fails the test that caused it.
#
#   scripts/test-sanitize.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: test-sanitize.sh BUILD_DIR}

cmake -S "$root" -B "$build" -DKVARZA_SANITIZE=ON -DKVARZA_TESTS=ON -DKVARZA_fuzz=OFF -DKVARZA_bench=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2
build=$(cd "$build" && pwd)

# Leak checking stays on for every tier, Qt's included, with no suppressions: none of the
# tiers shows a leak, ours or a library's. A third-party leak that cannot be fixed here
# would go into an LSAN_OPTIONS=suppressions file with a line saying why.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
ctest --output-on-failure -j1 --timeout 600
