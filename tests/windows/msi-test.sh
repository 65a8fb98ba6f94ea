#!/usr/bin/env bash
# The installer under Wine, in a fresh prefix of its own:
#
#   msi-test.sh MSI VERSION NEXT_MSI NEXT_VERSION STAGE_DIR kvarza-package-inspector.exe FILE...
#
# msiexec /i MSI /qn puts the staged FILEs into C:\Program Files\Kvarza Ping, the
# Start-menu shortcut to the window with the icon, and one uninstall entry; the installed
# probe pings 127.0.0.1 in a private network namespace; NEXT_MSI (a higher version)
# replaces it and leaves one entry; MSI is then refused over it; msiexec /x leaves no
# file and no registry value behind. Exits 77 when everything else passed but the probe
# could not run (not root, no namespaces).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
msi=$1 version=$2 next_msi=$3 next_version=$4 stage=$5 inspector=$6
shift 6
installed_files=("$@")
ico=$stage/kvarza-ping.ico
# The fixed upgrade code as the installer's registry keys write it (groups reversed).
packed_upgrade_code=EC34DFF8808D5874499E07E29E707173

work=$(mktemp -d "${TMPDIR:-/tmp}/kvarza-msi.XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all
# No menu builder: the shortcut must not reach the Linux user's menus.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY
trap 'wineserver -k 2>/dev/null; rm -rf "$work"' EXIT

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
windows_path() { local p; p=$(realpath "$1"); printf 'Z:%s' "${p//\//\\}"; }
unix_path() {  # C:\a\b -> the prefix's drive_c/a/b
  local p=${1#[Cc]:\\}
  printf '%s/drive_c/%s' "$WINEPREFIX" "${p//\\//}"
}
msiexec() { wine msiexec "$1" "$(windows_path "$2")" /qn >/dev/null 2>&1; }

# "KEY<TAB>DisplayName<TAB>Publisher<TAB>DisplayVersion<TAB>DisplayIcon" per uninstall
# entry named Kvarza Ping.
entries() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' | awk '
    function flush() { if (v["DisplayName"] == "Kvarza Ping")
                         print key "\t" v["DisplayName"] "\t" v["Publisher"] "\t" v["DisplayVersion"] "\t" v["DisplayIcon"] }
    /^HKEY/ { flush(); key = $0; delete v; next }
    /^    [A-Za-z]+ +REG_/ { name = $1; sub(/^    [A-Za-z]+ +REG_[A-Z_]+ */, ""); v[name] = $0 }
    END { flush() }'
}

shortcuts() { find "$WINEPREFIX/drive_c" -iname '*.lnk' -path '*Start Menu/Programs/*' | grep -i kvarza; }

# What an install of VERSION must show; prints the entry's key.
check_installed() {
  local want_version=$1 dir="$WINEPREFIX/drive_c/Program Files/Kvarza Ping"
  local listed
  listed=$(cd "$dir" 2>/dev/null && ls | sort | tr '\n' ' ')
  [[ $listed == "$(printf '%s\n' "${installed_files[@]}" | sort | tr '\n' ' ')" ]] ||
    fail "$want_version: files in Program Files\\Kvarza Ping: '$listed'"
  for f in "${installed_files[@]}"; do
    [[ -f $dir/$f ]] && { cmp -s "$dir/$f" "$stage/$f" || fail "$want_version: $f differs from the staged file"; }
  done

  mapfile -t links < <(shortcuts)
  printf 'shortcut: %s\n' "${links[@]}"
  if [[ ${#links[@]} -ne 1 || $(basename "${links[0]}") != "Kvarza Ping.lnk" ]]; then
    fail "$want_version: expected one shortcut 'Kvarza Ping.lnk' in a Start menu, found ${#links[@]}"
  else
    local link
    link=$(wine "$inspector" shortcut "$(windows_path "${links[0]}")" 2>/dev/null | tr -d '\r')
    echo "$link"
    grep -qxF 'Target=C:\Program Files\Kvarza Ping\kvarza-ping.exe' <<<"$link" || fail "$want_version: shortcut target"
    local icon
    icon=$(sed -n 's/^Icon=//p' <<<"$link")
    [[ -n $icon ]] && cmp -s "$(unix_path "$icon")" "$ico" || fail "$want_version: shortcut icon '$icon' is not our icon"
  fi

  mapfile -t found < <(entries)
  printf 'entry: %s\n' "${found[@]}"
  if [[ ${#found[@]} -ne 1 ]]; then
    fail "$want_version: expected one uninstall entry, found ${#found[@]}"
    return
  fi
  local key name publisher display_version display_icon
  IFS=$'\t' read -r key name publisher display_version display_icon <<<"${found[0]}"
  [[ $publisher == Kvarza ]] || fail "$want_version: Publisher '$publisher'"
  [[ $display_version == "$want_version" ]] || fail "$want_version: DisplayVersion '$display_version'"
  [[ -n $display_icon ]] && cmp -s "$(unix_path "$display_icon")" "$ico" ||
    fail "$want_version: DisplayIcon '$display_icon' is not our icon"
  entry_key=$key
}

"$here/wine-prefix.sh" "$WINEPREFIX" || { echo "could not make a Wine prefix"; exit 1; }
(cd "$WINEPREFIX/drive_c" && find . | sort) >"$work/before"
wineserver -p

echo "== install $version"
msiexec /i "$msi" || fail "msiexec /i $(basename "$msi") exited $?"
entry_key=
check_installed "$version"
first_key=$entry_key

echo "== the installed probe"
# Its Wine server must be the one inside the namespace: stop ours first.
wineserver -k; wineserver -w
# The registry is on disk now: the checks after the uninstall look for these.
for code in "$packed_upgrade_code" Kvarza; do
  grep -qiF -- "$code" "$WINEPREFIX"/*.reg || fail "the installed product's registry has no $code"
done
probe_out=$("$here/netns-wine.sh" "$WINEPREFIX" 'C:\Program Files\Kvarza Ping\kvarza-probe.exe' -t 3000 127.0.0.1)
probe_status=$?
echo "$probe_out"
probe_skipped=0
if [[ $probe_status -eq 77 ]]; then
  probe_skipped=1
else
  [[ $probe_status -eq 0 ]] || fail "the installed probe exited $probe_status"
  grep -qF '"StatusKind":"rkEcho"' <<<"$probe_out" || fail "the installed probe got no echo"
fi
wineserver -p

echo "== upgrade to $next_version"
msiexec /i "$next_msi" || fail "msiexec /i $(basename "$next_msi") exited $?"
check_installed "$next_version"
[[ -n $first_key && $entry_key != "$first_key" ]] || fail "the upgrade kept the old product's entry"
upgraded_key=$entry_key

echo "== $version over $next_version is refused"
msiexec /i "$msi" && fail "the older installer ran over the newer one"
mapfile -t found < <(entries)
[[ ${#found[@]} -eq 1 && ${found[0]} == *$'\t'"$next_version"$'\t'* ]] ||
  fail "after the refused downgrade: ${found[*]}"

echo "== uninstall"
msiexec /x "$next_msi" || fail "msiexec /x exited $?"
[[ -z $(entries) ]] || fail "an uninstall entry is left"
[[ -z $(shortcuts) ]] || fail "a shortcut is left"
# Wine's installer makes the system's installer cache folder the first time; a Windows
# system has it anyway. Anything else that is new is ours.
(cd "$WINEPREFIX/drive_c" && find . | sort) >"$work/after"
left=$(comm -13 "$work/before" "$work/after" | grep -vx './windows/Installer')
[[ -z $left ]] || fail "left behind under C:\\: $left"
# The registry as written to disk once the server ends: nothing names us or our codes.
wineserver -k; wineserver -w
for code in "${first_key##*\\}" "${upgraded_key##*\\}" "$packed_upgrade_code" Kvarza; do
  [[ -n $code ]] || continue
  if grep -qiF -- "$code" "$WINEPREFIX"/*.reg; then
    fail "the registry still has $code:"
    grep -iF -- "$code" "$WINEPREFIX"/*.reg | head -5
  fi
done

((failed)) && exit 1
if ((probe_skipped)); then
  echo "the installed probe needs root and namespaces; skipped"
  exit 77
fi
echo "PASS"
