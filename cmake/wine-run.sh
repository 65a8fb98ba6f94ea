#!/usr/bin/env bash
# Runs one Windows executable of the cross build under Wine:
#   wine-run.sh PREFIX PROGRAM.exe [ARGS...]
# PREFIX is the build's private Wine prefix (KVARZA_WINEPREFIX overrides it). The
# program's CR LF line ends become LF, so that test discovery and output checks read
# the same lines as on Linux; the exit status is the program's.
#
# The output goes through a file, not a pipe: Wine's own background processes, started
# by the first program of a server, inherit the standard handles and would hold a pipe
# open for as long as the server lives.
export WINEPREFIX=${KVARZA_WINEPREFIX:-$1}
shift
export WINEDEBUG=${WINEDEBUG:--all}
output=$(mktemp)
trap 'rm -f "$output"' EXIT
status=0
wine "$@" > "$output" || status=$?
tr -d '\r' < "$output"
exit "$status"
