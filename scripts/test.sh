#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test tier: the Linux build
# (bytes and logic, real sockets in private namespaces, the window offscreen), the same
# suite under AddressSanitizer and UndefinedBehaviorSanitizer, a short fuzz run, the
# Windows build under Wine, and the Debian package built, installed, run and purged.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/packages.sh || exit 1

failed=()
log=$(mktemp)
trap 'rm -f "$log"' EXIT
run_tier() {
  local name=$1; shift
  echo "=== $name"
  if "$@" 2>&1 | tee -a "$log"; then echo "=== $name: passed"; else echo "=== $name: FAILED"; failed+=("$name"); fi
}

linux_tier() {
  cmake -S . -B build-test -DKVARZA_WERROR=ON >/dev/null &&
    cmake --build build-test -j"$(nproc)" &&
    (cd build-test && ctest --output-on-failure -j1)
}

run_tier "Linux build and tests" linux_tier
for tier in sanitize fuzz windows deb; do
  [[ -x scripts/test-$tier.sh ]] && run_tier "$tier" "scripts/test-$tier.sh" "build-$tier"
done

# One closing line over every ctest run: "N% tests passed, F tests failed out of T".
read -r total bad < <(awk '/tests passed, [0-9]+ tests failed out of/ {t += $NF; f += $4} END {print t+0, f+0}' "$log")
if ((${#failed[@]})); then
  echo "Failed tiers: ${failed[*]}"
  echo "$((total - bad)) passed, $bad failed"
  exit 1
fi
echo "All test tiers passed."
echo "$((total - bad)) passed, $bad failed"
