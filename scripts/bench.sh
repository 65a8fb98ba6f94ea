#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs the comparisons, each measured side by side in
# one run; raw figures and a summary go to bench/results/. Needs root (private network
# namespaces, raw sockets); all traffic stays inside namespaces this script makes.
#
#   scripts/bench.sh [BUILD_DIR]            default BUILD_DIR: build-bench
#   BENCH_ONLY="micro accuracy rate check window" scripts/bench.sh
#
#   micro     Google Benchmark: checksum, request layouts, header records, decoders, a whole
#             ping through the scripted socket layer
#   accuracy  kvarza-probe and iputils ping, started together for every echo, against test
#             hosts that answer after 20 ms and 50 ms
#   rate      pings per second on loopback: TIcmpClient in one process (and kvarza-probe)
#             against ping -f, by hyperfine
#   check     the window's check of four answering hosts: wall time against the round trips
#   window    kvarza-ping against a bare Qt window of the same size, under Xvfb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
only=${BENCH_ONLY:-micro accuracy rate check window}
echoes=${BENCH_ECHOES:-50}
rate_count=${BENCH_RATE_COUNT:-20000}
rate_runs=${BENCH_RATE_RUNS:-5}
rounds=${BENCH_ROUNDS:-20}
window_runs=${BENCH_WINDOW_RUNS:-10}
out=$root/bench/results
netns=$root/tests/tools/private-netns.sh
testhost="/usr/bin/python3 $root/tests/net/testhost.py --seconds 600"
compare="/usr/bin/python3 $root/bench/compare.py"
wants() { [[ " $only " == *" $1 "* ]]; }

if [[ $(id -u) -ne 0 ]]; then
  echo "bench.sh: needs root (network namespaces and raw sockets)" >&2
  exit 77
fi
"$root/scripts/packages.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKVARZA_bench=ON -DKVARZA_TESTS=OFF -DKVARZA_GUI=ON \
  -DKVARZA_fuzz=OFF -DKVARZA_SANITIZE=OFF >/dev/null
cmake --build "$build" -j2
build=$(cd "$build" && pwd)
probe=$build/tools/probe/kvarza-probe
mkdir -p "$out"
summary=$out/summary.txt

{
  echo "date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "commit: $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo "${KVARZA_COMMIT:-unknown}")"
  echo "kernel: $(uname -srm)"
  lscpu | grep -E '^(Model name|CPU\(s\)|Thread\(s\) per core|CPU max MHz|L2 cache|L3 cache):' | sed 's/  */ /g'
  echo "memory: $(free -h | awk '/^Mem:/ {print $2}')"
  echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "compiler: $(c++ --version | head -1)"
  echo "ping: $(ping -V | head -1)"
} >"$out/machine.txt"
cp "$out/machine.txt" "$summary"

if wants micro; then
  echo "--- micro"
  "$build/bench/kvarza-micro-bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$out/micro.json" --benchmark_out_format=json | tee "$out/micro.txt"
  grep -E '_median ' "$out/micro.txt" | awk '{print "micro", $1, $4, $5, "CPU"}' >>"$summary"
fi

if wants accuracy; then
  echo "--- accuracy"
  # The harness runs at real-time priority and both tools above it, so that other work on
  # this shared machine does not show up as network delay in either tool's figure.
  chrt -f 10 "$netns" $testhost --index 1 --delay-ms 20 -- $testhost --index 2 --delay-ms 50 -- \
    sh -c "$compare accuracy --tool-priority 20 --probe '$probe' --count $echoes --out '$out/accuracy.jsonl' \
           \"\$KVARZA_HOST1_V4:20\" \"\$KVARZA_HOST2_V4:50\"" | tee -a "$summary"
fi

if wants rate; then
  echo "--- rate"
  "$netns" hyperfine -N --warmup 1 --runs "$rate_runs" --export-json "$out/rate.json" \
    "ping -f -q -c $rate_count 127.0.0.1" \
    "$build/bench/kvarza-echo-rate $rate_count 127.0.0.1" \
    "$probe -s 64 -t 1000 -c $rate_count 127.0.0.1" | tee "$out/rate.txt"
  "$netns" "$build/bench/kvarza-echo-rate" "$rate_count" 127.0.0.1 | tee "$out/echo-rate.json"
  /usr/bin/python3 - "$out/rate.json" "$rate_count" >>"$summary" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
count = int(sys.argv[2])
ping = results[0]
for r in results:
    name = r["command"].split()[0].rsplit("/", 1)[-1]
    cpu = r["user"] + r["system"]
    print("rate %s: %.0f pings/s (median %.3f s for %d), %.1f us CPU per echo; against ping -f: time %.2fx, CPU %.2fx"
          % (name, count / r["median"], r["median"], count, cpu * 1e6 / count,
             r["median"] / ping["median"], cpu / (ping["user"] + ping["system"])))
PY
fi

if wants check; then
  echo "--- check"
  hosts=$build/bench-hosts
  {
    echo "127.0.0.1 localhost"
    for n in 1 2 3 4; do echo "198.18.$n.2 s$n.kvarza.net"; done
  } >"$hosts"
  chrt -f 10 "$netns" --hosts "$hosts" \
    $testhost --index 1 --delay-ms 10 -- $testhost --index 2 --delay-ms 20 -- \
    $testhost --index 3 --delay-ms 30 -- $testhost --index 4 --delay-ms 40 -- \
    chrt -f 20 $compare check --checker "$build/bench/kvarza-four-host-check" --rounds "$rounds" --delays 10,20,30,40 \
    --out "$out/check.jsonl" s1.kvarza.net s2.kvarza.net s3.kvarza.net s4.kvarza.net | tee -a "$summary"
fi

if wants window; then
  echo "--- window"
  display_file=$(mktemp)
  # Our own X server on a free display; ended by its pid.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null || true; rm -f "$display_file"' EXIT
  for _ in $(seq 100); do [[ -s $display_file ]] && break; sleep 0.05; done
  runtime=$(mktemp -d)
  DISPLAY=":$(cat "$display_file")" XDG_RUNTIME_DIR="$runtime" "$netns" $compare window \
    --watch "$build/bench/kvarza-window-watch" --runs "$window_runs" --out "$out/window.jsonl" \
    "kvarza-ping=$build/app/kvarza-ping" "bare-window=$build/bench/bare-window/kvarza-bare-window" | tee -a "$summary"
  rm -rf "$runtime"
fi

echo "--- summary ($summary)"
cat "$summary"
