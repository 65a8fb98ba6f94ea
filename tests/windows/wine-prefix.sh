#!/usr/bin/env bash
# Makes a private Wine prefix for the tests: a crash opens no dialog (so a crashing
# program fails its test instead of hanging it) and the window font and the frame's
# symbol font are in the prefix.
#
#   wine-prefix.sh PREFIX
#
# Does nothing when PREFIX is already made. Runs as whoever owns the prefix-to-be.
set -euo pipefail
export WINEPREFIX=$1 WINEDEBUG=-all
# No installers for the .NET and HTML engines: nothing here uses them. No menu builder:
# it would put the prefix's shortcuts and file types into the Linux user's menus.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
[[ -f $WINEPREFIX/.kvarza-ready ]] && exit 0
mkdir -p "$WINEPREFIX"
wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
fonts=$WINEPREFIX/drive_c/windows/Fonts
mkdir -p "$fonts"
for font in tahoma tahomabd marlett; do
  [[ -f /usr/share/wine/fonts/$font.ttf ]] && cp /usr/share/wine/fonts/$font.ttf "$fonts/"
done
# Wait until the server has written the registry and gone.
wineserver -w
touch "$WINEPREFIX/.kvarza-ready"
