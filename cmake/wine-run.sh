#!/usr/bin/env bash
# Runs one Windows executable of the cross build under Wine:
#   wine-run.sh PREFIX PROGRAM.exe [ARGS...]
# PREFIX is the build's private Wine prefix (KVARZA_WINEPREFIX overrides it). The
# program's CR LF line ends become LF, so that test discovery and output checks read
# the same lines as on Linux; the exit status is the program's.
set -o pipefail
export WINEPREFIX=${KVARZA_WINEPREFIX:-$1}
shift
export WINEDEBUG=${WINEDEBUG:--all}
wine "$@" | tr -d '\r'
