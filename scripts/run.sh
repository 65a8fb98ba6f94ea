#!/usr/bin/env bash
# Installs what is missing, builds Kvarza Ping and starts its window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/packages.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DKVARZA_TESTS=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target kvarza-ping kvarza-probe
exec "$root/build/app/kvarza-ping"
