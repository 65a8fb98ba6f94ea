#!/usr/bin/env bash
# Takes docs/screenshot.png: the window after one check, for people to look at (not a
# test). Runs Xvfb, a window manager for the title bar (openbox, when installed) and
# kvarza-ping inside a private network namespace whose hosts file points
# s1..s4.kvarza.net at 127.0.0.1..127.0.0.4, presses the button with xdotool and crops
# the window out of the screen with ImageMagick. Needs root.
#
#   tools/screenshot.sh [BINARY [OUTPUT]]
#
# BINARY defaults to build/app/kvarza-ping, OUTPUT to docs/screenshot.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binary=$(realpath "${1:-$root/build/app/kvarza-ping}")
output=$(realpath -m "${2:-$root/docs/screenshot.png}")

if [[ "${KVARZA_SCREENSHOT_INSIDE:-}" != "1" ]]; then
  hosts=$(mktemp)
  trap 'rm -f "$hosts"' EXIT
  printf '127.0.0.1\tlocalhost\n' > "$hosts"
  for n in 1 2 3 4; do printf '127.0.0.%d\ts%d.kvarza.net\n' "$n" "$n" >> "$hosts"; done
  KVARZA_SCREENSHOT_INSIDE=1 "$root/tests/tools/private-netns.sh" --hosts "$hosts" "$0" "$binary" "$output"
  exit
fi

# Inside the namespace. The X display lives here too: its abstract socket is per namespace.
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
