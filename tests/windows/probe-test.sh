#!/usr/bin/env bash
# kvarza-probe.exe through Winsock, inside a private network namespace:
#   probe-test.sh echo|unknown-host|ordinary-user PREFIX kvarza-probe.exe
# echo: an echo to 127.0.0.1 answers; unknown-host: a name the resolver does not know;
# ordinary-user: uid 65534 may not open a raw socket and pings through the system's echo
# service, which Wine runs over the ICMP datagram sockets the namespace allows that user.
# Exits 77 where it cannot run.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
case=$1 prefix=$2 probe=$3
case $case in
  echo) args=("$prefix" "$probe" -t 3000 127.0.0.1) want_status=0
        want='"SourceAddress":"127.0.0.1"'
        also='"StatusKind":"rkEcho"' ;;
  unknown-host) args=("$prefix" "$probe" -t 3000 no-such-host.test) want_status=1
        want='"Exception":"ESocketError","Message":"Socket Error # 11001\r\nHost not found."'
        also='"Host":"no-such-host.test"' ;;
  ordinary-user) args=(--as-nobody "$prefix" "$probe" -t 3000 127.0.0.1) want_status=0
        export NETNS_WINE_PING_GROUPS="65534 65534"
        want='"SourceAddress":"127.0.0.1","TargetAddress":"127.0.0.1","IcmpType":0'
        also='"StatusKind":"rkEcho"' ;;
  *) echo "unknown case $case" >&2; exit 2 ;;
esac
output=$("$here/netns-wine.sh" "${args[@]}")
status=$?
[[ $status -eq 77 ]] && exit 77
echo "$output"
fail=0
[[ $status -eq $want_status ]] || { echo "FAIL: exit status $status, expected $want_status"; fail=1; }
[[ $(grep -c . <<<"$output") -eq 1 ]] || { echo "FAIL: expected exactly one line"; fail=1; }
for fragment in "$want" "$also"; do
  grep -qF -- "$fragment" <<<"$output" || { echo "FAIL: no $fragment"; fail=1; }
done
exit $fail
