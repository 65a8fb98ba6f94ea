#!/usr/bin/env bash
# kvarza-ping.exe under Wine on a virtual X display, inside a private network namespace
# with a Wine server of its own (as netns-wine.sh):
#
#   window-test.sh CASE PREFIX kvarza-ping.exe kvarza-window-inspector.exe
#
#   shows-and-closes                  caption, 321 x 267 client area, fixed frame without
#                                     maximise, own task-bar button, 16 x 16 icon, focus
#                                     on the button;
#                                     Alt+F4 ends the program with exit code 0
#   return-runs-the-check             Return on the focused button pings the four servers
#                                     (all on loopback) and fills the memo with 11 lines
#   standard-user-runs-the-check      the same for a user whom the Wine server refuses raw
#                                     sockets: the check goes through the echo service
#   unknown-host-shows-the-error-box  the second server has no address: the error box,
#                                     captioned with the title, shows the socket error and
#                                     the memo keeps the first server's lines; Space
#                                     on the button then runs the check again
#
# Exits 77 where it cannot run (not root, no namespaces, no Xvfb or xdotool).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
caption="Проверка пинга серверов Кварзы"

fail() {
  echo "FAIL: $*"
  failed=1
}

inside() {
  local case=$1 app=$2 inspector=$3
  work=$(mktemp -d)
  xvfb=
  trap 'kill "$xvfb" 2>/dev/null; wineserver -k 2>/dev/null; rm -rf "$work"' EXIT
  # A free display, told by the server once it is ready.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
  [[ -s $work/display ]] || { echo "Xvfb did not start"; return 1; }
  export DISPLAY=:$(head -n1 "$work/display")
  export WINEDEBUG=-all

  inspect() { wine "$inspector" "$@" 2>/dev/null | tr -d '\r'; }

  # A server of its own that refuses raw sockets, as Windows refuses a standard user.
  [[ $case == standard-user-* ]] && python3 "$here/refuse-icmp-sockets.py" wineserver -p
  wine "$app" >"$work/app.out" 2>&1 &
  local app_pid=$!
  failed=0

  local report
  report=$(inspect window "$caption" 30000) || { echo "no window captioned $caption"; return 1; }
  echo "$report"
  local window
  window=$(xdotool search --name "^$caption\$" | head -n1)
  [[ -n $window ]] || { echo "no X window named $caption"; return 1; }
  xwininfo -id "$window" | grep -E 'Width|Height'

  case $case in
    shows-and-closes)
      grep -qx "client 321x267" <<<"$report" || fail "client area"
      grep -qx "frame caption sysmenu minimize appwindow" <<<"$report" || fail "frame"
      grep -qx "owner none" <<<"$report" || fail "owner"
      # Wine hands the window's icons to X; the 16 x 16 one must be there, opaque and
      # not of one colour.
      xprop -id "$window" -f _NET_WM_ICON 32c _NET_WM_ICON | python3 -c '
import re, sys
numbers = [int(n) for n in re.findall(r"\d+", sys.stdin.read().partition("=")[2])]
at, found = 0, False
while at + 2 <= len(numbers):
    width, height = numbers[at], numbers[at + 1]
    pixels = numbers[at + 2:at + 2 + width * height]
    at += 2 + width * height
    if (width, height) == (16, 16) and len(pixels) == 256:
        found = all(p >> 24 == 0xFF for p in pixels) and len(set(pixels)) > 1
sys.exit(0 if found else 1)' || fail "16 x 16 icon"
      grep -qx "focus Button Выполнить проверку" <<<"$report" || fail "initial focus"
      xwininfo -id "$window" | grep -qE '^ +Width: 321$' || fail "X window width"
      xwininfo -id "$window" | grep -qE '^ +Height: 267$' || fail "X window height"
      # For people to look at.
      import -window root "$PWD/window.png" 2>/dev/null || true
      ;;
    return-runs-the-check | standard-user-runs-the-check)
      xdotool windowfocus --sync "$window"
      xdotool key Return
      local memo
      memo=$(inspect memo "$caption" 11 30000) || fail "fewer than 11 lines"
      echo "$memo"
      local expected=()
      for n in 1 2 3 4; do
        ((n > 1)) && expected+=('line ')
        expected+=("line Сервер: s$n\\.kvarza\\.net \\[127\\.0\\.0\\.[0-9]+\\]" 'line    время отклика: [0-9]+ мс')
      done
      mapfile -t got <<<"$memo"
      [[ ${#got[@]} -eq 11 ]] || fail "${#got[@]} lines"
      for i in "${!expected[@]}"; do
        [[ ${got[$i]:-} =~ ^${expected[$i]}$ ]] || fail "line $((i + 1)): '${got[$i]:-}'"
      done
      ;;
    unknown-host-shows-the-error-box)
      xdotool windowfocus --sync "$window"
      xdotool key Return
      local box
      box=$(inspect errorbox 30000) || fail "no error box"
      echo "$box"
      grep -qx "caption $caption" <<<"$box" || fail "box caption"
      grep -qxF 'text Socket Error # 11001\r\nHost not found.' <<<"$box" || fail "box text"
      grep -qx "owner $caption" <<<"$box" || fail "box owner"
      local memo
      memo=$(inspect memo "$caption" 3 10000)
      echo "$memo"
      [[ $(grep -c '^line' <<<"$memo") -eq 3 ]] || fail "memo should keep 3 lines"
      grep -qx 'line Сервер: s1.kvarza.net \[127.0.0.1\]' <<<"$memo" || fail "first server's line"
      # The window stays usable and the focus is back on the button: Space runs the
      # check again, up to the same box.
      xdotool windowfocus --sync "$window"
      xdotool key space
      box=$(inspect errorbox 30000) || fail "no error box after Space"
      echo "$box"
      grep -qx "caption $caption" <<<"$box" || fail "second box caption"
      ;;
  esac

  # Closed as a user closes it; the program ends by itself with exit code 0.
  xdotool windowfocus --sync "$window"
  xdotool key alt+F4
  local status=
  for _ in $(seq 200); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      wait "$app_pid"
      status=$?
      break
    fi
    sleep 0.1
  done
  if [[ -z $status ]]; then
    fail "still running after Alt+F4"
    kill "$app_pid" 2>/dev/null
  elif [[ $status -ne 0 ]]; then
    fail "exit code $status"
  fi
  return "$failed"
}

if [[ ${1:-} == --inside ]]; then
  shift
  export WINEPREFIX=$1
  shift
  inside "$@"
  exit $?
fi

case=$1 prefix=$2 app=$3 inspector=$4
for tool in Xvfb xdotool xwininfo xprop python3; do
  command -v "$tool" >/dev/null || { echo "no $tool; skipped" >&2; exit 77; }
done
if [[ $(id -u) -ne 0 ]] || ! unshare -n -m true 2>/dev/null; then
  echo "window-test: needs root and namespaces; skipped" >&2
  exit 77
fi
hosts=$here/kvarza-hosts
[[ $case == unknown-host-shows-the-error-box ]] && hosts=$here/kvarza-hosts-without-s2
(
  flock 9
  "$here/wine-prefix.sh" "$prefix"
) 9>"$prefix.lock"
"$here/../tools/private-netns.sh" --hosts "$hosts" "$here/window-test.sh" --inside "$prefix" "$case" "$app" "$inspector"
