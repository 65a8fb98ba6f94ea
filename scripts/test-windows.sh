#!/usr/bin/env bash
# Builds the Windows x64 executables with MinGW-w64, and their installer and zip, and runs
# their tests under Wine.
#
#   scripts/test-windows.sh [BUILD_DIR]      (default: build-windows)
#
# Installs nothing: scripts/packages.sh brings the compilers, Wine, wixl and the X tools. The
# Wine prefixes live in the build directory; the tests that need root and network
# namespaces skip where they cannot run. Exits with ctest's status.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-build-windows}")

cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DKVARZA_GUI=ON
cmake --build "$build" -j2

# The build's prefix and the one the namespace runs use, made side by side (about 15 s).
"$root/tests/windows/wine-prefix.sh" "$build/wineprefix" &
maker=$!
"$root/tests/windows/wine-prefix.sh" "$build/wineprefix-netns"
wait "$maker"

export WINEPREFIX=$build/wineprefix WINEDEBUG=-all
# Nothing opens on the user's screen: the window tests start an X server of their own.
unset DISPLAY
# One server for the whole run instead of one per test.
wineserver -p
# Start Wine's background processes now, so that the first tests do not wait for them.
wineboot >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null || true' EXIT
status=0
ctest --test-dir "$build" --output-on-failure -j2 || status=$?
exit "$status"
