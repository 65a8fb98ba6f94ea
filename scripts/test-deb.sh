#!/usr/bin/env bash
# Builds the Debian package the way a user would get it and checks it end to end: the
# install rules, the .deb's files and control fields, its metadata (lintian, the desktop
# entry, AppStream, the manual pages), then (as root) installing it with apt, running both
# programs as an unprivileged user in a private network namespace, where only the
# capability the install grants lets them ping, and purging it again.
#
#   scripts/test-deb.sh BUILD_DIR
#
# The machine's own kvarza-ping package, if it has one, is left alone unless CI is set
# (CI runs on a throw-away machine); then only the install part is skipped.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: test-deb.sh BUILD_DIR}
package=kvarza-ping
netns="$root/tests/tools/private-netns.sh"
nobody=65534

work=$(mktemp -d)
chmod 711 "$work"  # uid 65534 reaches its home below it
passed=0
failed=0
failures=()
purge_pending=0

# check NAME COMMAND...: runs COMMAND, reports PASS/FAIL and shows its output on failure.
check() {
  local name=$1; shift
  if "$@" >"$work/check.log" 2>&1; then
    echo "PASS $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name"
    sed 's/^/    /' "$work/check.log" | tail -n 40
    failed=$((failed + 1))
    failures+=("$name")
  fi
}

summary() {
  local total=$((passed + failed))
  local percent=0
  ((total)) && percent=$((passed * 100 / total))
  ((failed)) && printf 'Failed: %s\n' "${failures[@]}"
  echo "$percent% tests passed, $failed tests failed out of $total"
}

expected_files() {
  printf '%s\n' \
    /usr/bin/kvarza-ping \
    /usr/bin/kvarza-probe \
    /usr/share/applications/kvarza-ping.desktop \
    /usr/share/doc/kvarza-ping/README.md \
    /usr/share/doc/kvarza-ping/changelog.gz \
    /usr/share/doc/kvarza-ping/copyright \
    /usr/share/icons/hicolor/16x16/apps/kvarza-ping.png \
    /usr/share/icons/hicolor/256x256/apps/kvarza-ping.png \
    /usr/share/icons/hicolor/48x48/apps/kvarza-ping.png \
    /usr/share/icons/hicolor/scalable/apps/kvarza-ping.svg \
    /usr/share/man/man1/kvarza-ping.1.gz \
    /usr/share/man/man1/kvarza-probe.1.gz \
    /usr/share/metainfo/net.kvarza.ping.metainfo.xml | sort
}

# --- Build, stage and package ------------------------------------------------------------

build_programs() {
  # Debian's own build flags, every hardening feature on, as a distribution builds.
  local -x DEB_BUILD_MAINT_OPTIONS=hardening=+all
  timeout 600 cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKVARZA_TESTS=OFF -DKVARZA_GUI=ON \
    -DKVARZA_bench=OFF -DKVARZA_fuzz=OFF -DKVARZA_SANITIZE=OFF -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null &&
    timeout 3000 cmake --build "$build" -j2 --target kvarza-ping kvarza-probe
}

staged_files_are_exact() {
  rm -rf "$work/stage"
  DESTDIR="$work/stage" timeout 120 cmake --install "$build" >/dev/null || return 1
  diff -u <(expected_files) <(cd "$work/stage" && find . ! -type d | sed 's|^\.||' | sort) || return 1
  # Executables runnable by all, nothing setuid or setgid.
  for program in kvarza-ping kvarza-probe; do
    [[ $(stat -c %a "$work/stage/usr/bin/$program") == 755 ]] || { echo "$program is not 0755"; return 1; }
  done
  [[ -z $(find "$work/stage" -perm /6000) ]] || { echo "setuid or setgid files staged"; return 1; }
}

build_deb() {
  rm -f "$build"/"$package"_*.deb
  (cd "$build" && timeout 600 cpack -G DEB) || return 1
  deb=$(ls "$build"/"$package"_*.deb) && [[ $(wc -l <<<"$deb") == 1 ]]
}

deb_contents_are_exact() {
  diff -u <(expected_files) <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\.||' | sort) || return 1
  if dpkg-deb -c "$deb" | awk '{print $1}' | grep -q '[sS]'; then echo "setuid or setgid entries"; return 1; fi
  # Stripped, and built for the machine the package says.
  rm -rf "$work/extract" && dpkg-deb -x "$deb" "$work/extract" || return 1
  for program in kvarza-ping kvarza-probe; do
    file -L "$work/extract/usr/bin/$program" | tee /dev/stderr | grep -q 'ELF.*, stripped' || return 1
  done
}

control_fields_are_right() {
  local field want got ok=0
  while IFS='=' read -r field want; do
    got=$(dpkg-deb -f "$deb" "$field")
    [[ $got == "$want" ]] || { echo "$field: '$got', want '$want'"; ok=1; }
  done <<EOF
Package=$package
Version=1.0
Architecture=$(dpkg --print-architecture)
Maintainer=Kvarza Ping team <team@kvarza.net>
Section=net
Recommends=fonts-wine
EOF
  # Ours, and what dpkg-shlibdeps found for the libraries we link.
  local depends
  depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
  for want in libcap2-bin qt6-qpa-plugins libqt6widgets6 libqt6gui6 libqt6core6 libc6; do
    grep -qx "$want" <<<"$depends" || { echo "Depends lacks $want: $(dpkg-deb -f "$deb" Depends)"; ok=1; }
  done
  # Only postinst among the maintainer scripts, executable by dpkg.
  local scripts
  scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -tvf - | awk '$NF !~ /(control|md5sums)$/ && $1 !~ /^d/ {print $1, $NF}')
  [[ $scripts == "-rwxr-xr-x ./postinst" ]] || { echo "maintainer scripts: $scripts"; ok=1; }
  return $ok
}

# lintian's default profile: nothing at error or warning level. What it says at lower
# levels is shown.
lintian_is_silent() {
  lintian --fail-on error,warning "$deb" 2>&1 | grep -v 'running with root privileges'
  return "${PIPESTATUS[0]}"
}

metainfo_validates() {
  appstreamcli validate --no-net "$work/stage/usr/share/metainfo/net.kvarza.ping.metainfo.xml"
}

# Each page opens, man finds nothing wrong in it, and it has the sections people look for.
manual_pages_open() {
  local page ok=0
  for page in "$@"; do
    [[ -f $page ]] || { echo "missing: $page"; return 1; }
    man --warnings -E UTF-8 -l "$page" >"$work/page.txt" 2>"$work/page.err" || { echo "man -l $page failed"; ok=1; }
    [[ -s $work/page.err ]] && { echo "$page:"; cat "$work/page.err"; ok=1; }
    for section in NAME SYNOPSIS DESCRIPTION 'RUNNING WITHOUT ROOT' 'SEE ALSO'; do
      grep -q "^$section\$" "$work/page.txt" || { echo "$page has no $section section"; ok=1; }
    done
  done
  return $ok
}

# The version of the package is the project's, and the newest changelog entry is for it.
changelog_names_the_version() {
  local version
  version=$(dpkg-deb -f "$deb" Version)
  dpkg-parsechangelog -l "$work/stage/usr/share/doc/$package/changelog.gz" -S Version >"$work/changelog.version" ||
    return 1
  [[ $(<"$work/changelog.version") == "$version" ]] ||
    { echo "changelog: $(<"$work/changelog.version"), package: $version"; return 1; }
}

# Where setcap is refused (a file system without extended attributes), postinst warns and
# the install still succeeds. Runs the packaged script against a setcap that always fails.
postinst_survives_refused_setcap() {
  rm -rf "$work/control" "$work/bin" && mkdir -p "$work/bin" && dpkg-deb -e "$deb" "$work/control" || return 1
  printf '#!/bin/sh\necho "setcap: refused" >&2\nexit 1\n' >"$work/bin/setcap" && chmod +x "$work/bin/setcap"
  PATH="$work/bin:$PATH" "$work/control/postinst" configure 2>"$work/postinst.err" || return 1
  cat "$work/postinst.err"
  [[ $(grep -c 'warning: could not grant CAP_NET_RAW' "$work/postinst.err") == 2 ]]
}

# --- Install, run, purge -----------------------------------------------------------------

# Purged on every way out once installed, so that a failed check leaves nothing behind.
purge_and_check() {
  ((purge_pending)) || return 0
  purge_pending=0
  echo "--- purge"
  dpkg -L "$package" 2>/dev/null | sort >"$work/listed"
  check "apt-get purge" timeout 600 env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$package"
  check "every path the package listed is gone" nothing_left "$work/listed"
  check "dpkg says the package is not installed" not_installed
}

nothing_left() {
  local path left=0
  [[ -s $1 ]] || { echo "dpkg -L listed nothing"; return 1; }
  while IFS= read -r path; do
    [[ -e $path || -L $path ]] || continue
    # A directory stays only when it holds others' files or another package owns it.
    if [[ -d $path && ! -L $path ]] && { [[ -n $(ls -A "$path") ]] || dpkg -S "$path" >/dev/null 2>&1; }; then
      continue
    fi
    echo "left behind: $path"
    left=1
  done <"$1"
  return $left
}

not_installed() {
  ! dpkg -s "$package" >"$work/status" 2>&1 && grep -q "is not installed" "$work/status"
}


install_deb() {
  purge_pending=1
  # --reinstall: in CI a package of the same version may already be there.
  timeout 900 env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --reinstall "$deb"
}

capability_granted() {
  local program out ok=0
  for program in /usr/bin/kvarza-ping /usr/bin/kvarza-probe; do
    out=$(getcap "$program")
    echo "$program: ${out:-no capabilities}"
    grep -Eq 'cap_net_raw[+=]ep' <<<"$out" || ok=1
    [[ $(stat -c %a "$program") == 755 ]] || { echo "$program is not 0755"; ok=1; }
  done
  return $ok
}

desktop_files_in_place() {
  local path
  for path in $(expected_files); do
    [[ -f $path ]] || { echo "missing: $path"; return 1; }
  done
  dpkg -L "$package" | grep -qx /usr/share/applications/kvarza-ping.desktop
}

installed_manual_pages_open() {
  local program path ok=0
  for program in kvarza-ping kvarza-probe; do
    path=$(man -w "$program") || { echo "man -w $program found nothing"; ok=1; continue; }
    [[ $path == /usr/share/man/man1/$program.1.gz ]] || { echo "man -w $program: $path"; ok=1; }
    man -l "$path" | grep -q "^NAME" || { echo "man -l $path shows no NAME"; ok=1; }
  done
  return $ok
}

# as_nobody COMMAND...: COMMAND as uid/gid 65534 with no groups, in a private network
# namespace with loopback only (ping_group_range there is "1 0": no ICMP datagram sockets).
as_nobody() {
  "$netns" setpriv --reuid "$nobody" --regid "$nobody" --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home/run" LANG=C.UTF-8 "$@"
}

probe_pings_as_nobody() {
  local out
  out=$(as_nobody timeout 10 /usr/bin/kvarza-probe -t 1000 127.0.0.1)
  echo "$out"
  grep -q '"StatusKind":"rkEcho"' <<<"$out"
}

# The premise of the check above: without the capability the same program is refused.
probe_refused_without_capability() {
  cp /usr/bin/kvarza-probe "$home/probe-without-capability" || return 1
  [[ -z $(getcap "$home/probe-without-capability") ]] || return 1
  local out
  out=$(as_nobody timeout 10 "$home/probe-without-capability" -t 1000 127.0.0.1)
  echo "$out"
  grep -q '10013' <<<"$out" && ! grep -q '"StatusKind"' <<<"$out"
}

# The capability is no licence to flood: 50 echoes of a user who is not root, sent without
# waiting for replies, take at least 49 intervals of 2 ms. Timed inside the namespace, so
# that its setting up does not count.
probe_paces_nobody() {
  local out start end ms
  out=$(as_nobody sh -c 'date +%s%N; timeout 20 /usr/bin/kvarza-probe -t 0 -c 50 127.0.0.1 || echo "exit status $?"; date +%s%N')
  start=$(head -n 1 <<<"$out")
  end=$(tail -n 1 <<<"$out")
  ms=$(((end - start) / 1000000))
  echo "50 echoes in $ms ms"
  ! grep -q 'exit status' <<<"$out" || { grep 'exit status' <<<"$out"; return 1; }
  [[ $(grep -c '"StatusKind"' <<<"$out") == 50 ]] && ((ms >= 98))
}

window_starts_as_nobody() {
  local status
  as_nobody QT_QPA_PLATFORM=offscreen timeout -k 5 2 /usr/bin/kvarza-ping
  status=$?
  echo "exit status $status (124: still running after 2 s)"
  [[ $status == 124 ]]
}

# A run cut short still purges what it installed and closes with its count.
exec 3>&1 4>&2
on_exit() {
  # A signal may land inside a check, whose output goes to its log.
  exec 1>&3 2>&4
  if ((purge_pending)) || [[ ${1:-} != done ]]; then
    if ((failed == 0)); then
      failed=1
      failures+=("the run was cut short")
    fi
    purge_and_check
    summary
  fi
  rm -rf "$work"
}
trap on_exit EXIT
trap 'exit 130' INT TERM

echo "--- build"
check "configure and build the two programs" build_programs
((failed)) && exit 1
build=$(cd "$build" && pwd)
deb=
check "cmake --install stages exactly the expected files" staged_files_are_exact
check "the committed icons are what packaging/make-icons.py draws" python3 "$root/packaging/make-icons.py" --check
check "the desktop entry passes desktop-file-validate" \
  desktop-file-validate "$work/stage/usr/share/applications/kvarza-ping.desktop"
check "the AppStream metainfo passes appstreamcli validate --no-net" metainfo_validates
check "both manual pages open with man -l, without warnings" \
  manual_pages_open "$work"/stage/usr/share/man/man1/kvarza-{ping,probe}.1.gz
check "cpack builds one .deb" build_deb
[[ -n $deb ]] || exit 1
echo "--- $deb"
check "the .deb holds exactly the expected files, stripped, nothing setuid" deb_contents_are_exact
check "the .deb's control fields and maintainer scripts" control_fields_are_right
check "lintian reports no error and no warning" lintian_is_silent
check "the changelog's newest entry is the package's version" changelog_names_the_version
check "postinst warns but succeeds when setcap is refused" postinst_survives_refused_setcap


if dpkg-query -W "$package" >/dev/null 2>&1 && [[ -z ${CI:-} ]]; then
  echo "--- SKIPPED install, run and purge: a $package package is already installed on this machine" \
    "and CI is not set; not replacing it"
elif [[ $(id -u) -ne 0 ]]; then
  echo "--- SKIPPED install, run and purge: needs root"
else
  echo "--- install"
  home="$work/home"
  mkdir -p "$home/run" && chmod 700 "$home/run" && chown -R "$nobody:$nobody" "$home"
  check "apt-get install ./$(basename "$deb")" install_deb
  check "postinst granted cap_net_raw to both programs" capability_granted
  check "the desktop entry and icons are in place" desktop_files_in_place
  check "man finds both installed manual pages" installed_manual_pages_open
  check "kvarza-probe as uid 65534 gets an echo through the capability" probe_pings_as_nobody
  check "kvarza-probe without the capability is refused (10013)" probe_refused_without_capability
  check "kvarza-probe as uid 65534 sends no faster than one echo every 2 ms" probe_paces_nobody
  check "kvarza-ping as uid 65534 starts and keeps running" window_starts_as_nobody
  purge_and_check
fi

summary
trap 'on_exit done' EXIT
((failed == 0))
