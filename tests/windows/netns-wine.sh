#!/usr/bin/env bash
# Runs a Windows program under Wine in a private network namespace
# (tests/tools/private-netns.sh) with a Wine server of its own in there: Wine's server
# makes the sockets, so a server outside would put them in the machine's own network.
#
#   netns-wine.sh [--hosts FILE] [--as-nobody] [--standard-user] PREFIX PROGRAM.exe [ARGS...]
#
# PREFIX (for root) is made when missing. With --as-nobody the program runs as uid
# 65534 in a prefix of that user's, made for the run and deleted afterwards. The
# program's CR LF line ends become LF; the exit status is the program's. With
# --standard-user the server refuses raw sockets (refuse-icmp-sockets.py), as Windows
# refuses a standard user. Exits 77 where no namespace can be made.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

run() {
  if [[ -n ${NETNS_WINE_HOME:-} ]]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$NETNS_WINE_HOME" "$@"
  else
    "$@"
  fi
}

if [[ ${1:-} == --inside ]]; then
  shift
  # Through a file: Wine's background processes inherit the standard handles and would
  # hold a pipe open until the server ends.
  output=$(mktemp)
  trap 'rm -f "$output"' EXIT
  status=0
  # ICMP datagram sockets for the groups named, in this namespace only.
  if [[ -n ${NETNS_WINE_PING_GROUPS:-} ]]; then
    sysctl -qw net.ipv4.ping_group_range="$NETNS_WINE_PING_GROUPS"
  fi
  if [[ -n ${NETNS_WINE_STANDARD_USER:-} ]]; then
    run env WINEPREFIX="$NETNS_WINE_PREFIX" python3 "$here/refuse-icmp-sockets.py" wineserver -p
  fi
  run env WINEPREFIX="$NETNS_WINE_PREFIX" WINEDEBUG=-all wine "$@" > "$output" || status=$?
  tr -d '\r' < "$output"
  # Stopped here, so that no later run reaches a server in this namespace.
  run env WINEPREFIX="$NETNS_WINE_PREFIX" wineserver -k 2>/dev/null || true
  exit "$status"
fi

netns=(--hosts "$here/../tools/test-hosts")
nobody=0
while [[ $# -gt 0 ]]; do
  case $1 in
    --hosts) netns=(--hosts "$2"); shift 2 ;;
    --as-nobody) nobody=1; shift ;;
    --standard-user) export NETNS_WINE_STANDARD_USER=1; shift ;;
    *) break ;;
  esac
done
prefix=$1
shift
if [[ $(id -u) -ne 0 ]] || ! unshare -n -m true 2>/dev/null; then
  echo "netns-wine: needs root and namespaces; skipped" >&2
  exit 77
fi
unset NETNS_WINE_HOME
if ((nobody)); then
  NETNS_WINE_HOME=$(mktemp -d /tmp/kvarza-wine-nobody.XXXXXX)
  trap 'rm -rf "$NETNS_WINE_HOME"' EXIT
  chown 65534:65534 "$NETNS_WINE_HOME"
  export NETNS_WINE_HOME
  prefix=$NETNS_WINE_HOME/prefix
fi
export NETNS_WINE_PREFIX=$prefix
# One maker at a time; a second waits and then finds the prefix made.
(
  flock 9
  run "$here/wine-prefix.sh" "$prefix"
) 9>"$prefix.lock"
"$here/../tools/private-netns.sh" "${netns[@]}" "$here/netns-wine.sh" --inside "$@"
