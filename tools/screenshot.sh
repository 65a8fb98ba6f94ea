#!/usr/bin/env bash
# Takes docs/screenshot.png: the window after one check, for people to look at (not a
# test). Runs Xvfb, a window manager for the title bar (openbox, when installed) and
# kvarza-ping inside a private network namespace with four test hosts
# (tests/net/testhost.py, hosts 1 to 4: 198.18.1.2 .. 198.18.4.2) answering echo requests
# after 18, 27, 41 and 56 ms; the namespace's own hosts file points s1..s4.kvarza.net at
# them. Presses the button with xdotool and crops the window out of the screen with
# ImageMagick. Needs root.
#
#   tools/screenshot.sh [BINARY [OUTPUT]]
#
# BINARY defaults to build/app/kvarza-ping, OUTPUT to docs/screenshot.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binary=$(realpath "${1:-$root/build/app/kvarza-ping}")
output=$(realpath -m "${2:-$root/docs/screenshot.png}")

# Server N is test host N, which answers after delays[N-1] ms.
delays=(18 27 41 56)

if [[ "${KVARZA_SCREENSHOT_INSIDE:-}" != "1" ]]; then
  # The hosts' numbers are fixed, so their addresses are known before they exist.
  hosts=$(mktemp)
  trap 'rm -f "$hosts"' EXIT
  chmod 644 "$hosts"  # the window may run as another user
  printf '127.0.0.1\tlocalhost\n' > "$hosts"
  for n in 1 2 3 4; do printf '198.18.%d.2\ts%d.kvarza.net\n' "$n" "$n" >> "$hosts"; done
  # Nested harnesses, host 1 outermost; the innermost runs this script again. Each one
  # removes its host when the command ends, and bounds the host's life and the run.
  command=(env KVARZA_SCREENSHOT_INSIDE=1 "$0" "$binary" "$output")
  for n in 4 3 2 1; do
    command=(python3 "$root/tests/net/testhost.py" --index "$n" --mode echo
             --delay-ms "${delays[n - 1]}" --seconds 120 -- "${command[@]}")
  done
  "$root/tests/tools/private-netns.sh" --hosts "$hosts" "${command[@]}"
  exit
fi

# Inside the namespace, with the four hosts up: every name must lead to its own host.
for n in 1 2 3 4; do
  expected_var=KVARZA_HOST${n}_V4
  resolved=$(getent ahostsv4 "s$n.kvarza.net" | awk 'NR == 1 {print $1}' || true)
  if [[ -z "${!expected_var:-}" || "$resolved" != "${!expected_var}" ]]; then
    echo "screenshot: s$n.kvarza.net is '$resolved', test host $n is '${!expected_var:-}'" >&2
    exit 1
  fi
done

# The X display lives here too: its abstract socket is per namespace.
display=:97
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp -dpi 96 >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
if command -v openbox >/dev/null; then
  # Title-bar buttons as the window asks for them: icon, caption, minimise, close.
  cat > "$work/rc.xml" <<'RC'
<?xml version="1.0"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme><titleLayout>NLIC</titleLayout><keepBorder>yes</keepBorder></theme>
  <placement><policy>Smart</policy></placement>
</openbox_config>
RC
  openbox --config-file "$work/rc.xml" >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
fi
# The window's palette, not the desktop's; no platform theme.
env -u QT_QPA_PLATFORMTHEME QT_QPA_PLATFORM=xcb "$binary" &
pids+=($!)
window=$(xdotool search --sync --onlyvisible --name 'Проверка пинга серверов Кварзы' | head -n 1)
sleep 1
# The button's rectangle is 8, 216, 305 x 25 in the client area.
xdotool mousemove --window "$window" 160 228 click 1
sleep 2
# Move the pointer off the window so that no hover effect shows; the window active.
xdotool mousemove 790 590
xdotool windowactivate --sync "$window" 2>/dev/null || true
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$window")"
# With a window manager the frame lies around the client area: take it too.
frame=$(xwininfo -id "$window" -children | awk '/Parent window id/ {print $4}')
if [[ -n "$frame" && "$frame" != "$(xwininfo -root | awk '/Window id/ {print $4}')" ]]; then
  eval "$(xwininfo -id "$frame" | awk '/Absolute upper-left X/ {print "X=" $4} /Absolute upper-left Y/ {print "Y=" $4} /Width:/ {print "WIDTH=" $2} /Height:/ {print "HEIGHT=" $2}')"
fi
import -window root "$work/screen.png"
convert "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$output"
echo "wrote $output (${WIDTH}x${HEIGHT})"
