#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer) and
# runs each one for FUZZ_SECONDS (default 60), starting from the seeds that
# fuzz/make-seeds.py writes and from the corpus earlier runs in the same build directory
# left. Exits non-zero when any target crashes, trips a sanitizer, breaks one of its
# checks, hangs or leaks; the input that did it is kept in BUILD_DIR/fuzz/artifacts.
#
#   scripts/test-fuzz.sh BUILD_DIR
#   FUZZ_SECONDS=3600 FUZZ_TARGETS="DecodeReplyV4Fuzz" scripts/test-fuzz.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: test-fuzz.sh BUILD_DIR}
seconds=${FUZZ_SECONDS:-60}
targets=${FUZZ_TARGETS:-HeaderRecordsFuzz DecodeReplyV4Fuzz DecodeReplyV6Fuzz WaitForReplyFuzz}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DKVARZA_fuzz=ON -DKVARZA_TESTS=OFF -DKVARZA_GUI=OFF \
  -DKVARZA_bench=OFF >/dev/null
cmake --build "$build" -j2 --target kvarza_fuzz
build=$(cd "$build" && pwd)
work="$build/fuzz"
python3 "$root/fuzz/make-seeds.py" "$work/seeds"
mkdir -p "$work/artifacts"

failed=()
for target in $targets; do
  corpus="$work/corpus/$target"
  log="$work/$target.log"
  mkdir -p "$corpus"
  echo "--- $target: ${seconds}s"
  # -timeout: one input running over 10 s is a hang; -rss_limit_mb: a runaway allocation.
  if "$work/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/$target-" "$corpus" "$work/seeds/$target" >"$log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" | tr '\n' ' '
    echo "($(find "$corpus" -type f | wc -l) inputs in the corpus)"
  else
    echo "$target FAILED; the end of its log ($log):"
    tail -n 40 "$log"
    ls -1 "$work/artifacts/$target-"* 2>/dev/null || true
    failed+=("$target")
  fi
done

if ((${#failed[@]})); then
  echo "Fuzz targets with findings: ${failed[*]}"
  exit 1
fi
echo "All fuzz targets ran ${seconds}s clean."
