#!/usr/bin/env bash
# kvarza-probe.exe as a standard Windows user, compared with an administrator: the same
# cases against test hosts, once under a Wine server that may open raw sockets and once
# under one that may not (refuse-icmp-sockets.py), where the probe pings through the
# system's ICMP echo service. Runs inside a private network namespace.
#
#   standard-user-test.sh PREFIX kvarza-probe.exe
#
# Exits 77 where it cannot run (not root, no namespaces).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
nettools=$here/../net

# The cases: name, then the probe's arguments. Hosts 1 to 4 are the test hosts below.
cases() {
  cat <<CASES
echo -c 2 -t 3000 $KVARZA_HOST1_V4
wrong-seq -t 3000 $KVARZA_HOST2_V4
silent -t 500 $KVARZA_HOST3_V4
unreachable -t 800 $KVARZA_HOST4_V4
loopback -t 2000 127.0.0.1
unknown-host -t 1000 no-such-host.test
no-route -t 1000 198.19.255.1
ipv6 -6 -t 1000 $KVARZA_HOST1_V6
CASES
}

if [[ ${1:-} == --cases ]]; then
  probe=$2 out=$3
  export WINEDEBUG=-all
  for kind in administrator user; do
    if [[ $kind == user ]]; then
      python3 "$here/refuse-icmp-sockets.py" wineserver -p
    else
      wineserver -p
    fi
    while read -r name args; do
      # shellcheck disable=SC2086  # the arguments are words
      wine "$probe" $args > "$out/$kind.$name" 2>/dev/null
      echo "$?" > "$out/$kind.$name.status"
    done < <(cases)
    wineserver -k
    wineserver -w 2>/dev/null || true
  done
  exit 0
fi

prefix=$1 probe=$2
if [[ $(id -u) -ne 0 ]] || ! unshare -n -m true 2>/dev/null; then
  echo "standard-user-test: needs root and namespaces; skipped" >&2
  exit 77
fi
(
  flock 9
  "$here/wine-prefix.sh" "$prefix"
) 9>"$prefix.lock"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export WINEPREFIX=$prefix
"$here/../tools/private-netns.sh" \
  python3 "$nettools/testhost.py" --index 1 --mode echo --delay-ms 50 -- \
  python3 "$nettools/testhost.py" --index 2 --mode wrong-seq --delay-ms 50 -- \
  python3 "$nettools/testhost.py" --index 3 --mode silent -- \
  python3 "$nettools/testhost.py" --index 4 --mode unreachable -- \
  "$here/standard-user-test.sh" --cases "$probe" "$out" || { echo "FAIL: the runs did not complete"; exit 1; }

python3 - "$out" <<'CHECK'
import json, os, sys
out = sys.argv[1]
failed = False

def lines(kind, case):
    with open(os.path.join(out, "%s.%s" % (kind, case)), encoding="utf-8") as f:
        text = f.read().replace("\r", "")
    with open(os.path.join(out, "%s.%s.status" % (kind, case))) as f:
        status = int(f.read())
    return [json.loads(l) for l in text.splitlines() if l.strip()], status

def check(case, condition, what):
    global failed
    if not condition:
        failed = True
        print("FAIL %s: %s" % (case, what))

# What may differ between the two, and why:
#   RoundTripMs: measured per run; both within the host's delay and 60 ms more.
#   loopback: the raw socket takes our own request as the answer (type 8, our TTL 128);
#     the service gives the system's reply (type 0, TTL 64).
#   unreachable: the service reports the host's message; through the raw socket the real
#     message quotes the IP header, does not answer, and the wait times out.
#   ipv6: raw ICMPv6 does not exist under Wine (10043), and neither does the IPv6 echo
#     service; the administrator's refusal stays the user's.
bands = {"echo": (50, 110), "wrong-seq": (50, 110), "silent": (500, 600), "loopback": (0, 60)}
for case in ["echo", "wrong-seq", "silent", "unreachable", "loopback", "unknown-host", "no-route", "ipv6"]:
    admin, admin_status = lines("administrator", case)
    user, user_status = lines("user", case)
    print("%s\n  administrator: %s\n  user:          %s" % (case, admin, user))
    check(case, len(admin) == len(user) and len(user) >= 1, "line counts %d and %d" % (len(admin), len(user)))
    check(case, admin_status == user_status, "exit statuses %d and %d" % (admin_status, user_status))
    for a, u in zip(admin, user):
        check(case, a.keys() == u.keys(), "different keys")
        differ = {"RoundTripMs"}
        if case == "loopback":
            differ |= {"IcmpType", "ReplyTtl"}
            check(case, (a["IcmpType"], a["ReplyTtl"]) == (8, 128), "administrator's loopback answer")
            check(case, (u["IcmpType"], u["ReplyTtl"]) == (0, 64), "the service's loopback answer")
        if case == "unreachable":
            differ = set(a.keys())
            check(case, a["StatusKind"] == "rkTimedOut", "administrator's wait should time out")
            expected = {"ByteCount": 52, "IcmpType": 3, "IcmpCode": 1, "StatusKind": "rkUnreachable",
                        "StatusMessage": "host unreachable;", "ReplyTtl": 61, "SequenceNumber": 3489}
            for key, value in expected.items():
                check(case, u.get(key) == value, "%s is %r, expected %r" % (key, u.get(key), value))
            check(case, u.get("SourceAddress", "").startswith("198.18.4."), "reported by the host")
        for key in set(a.keys()) - differ:
            check(case, a[key] == u[key], "%s: %r and %r" % (key, a[key], u[key]))
        if case in bands and "RoundTripMs" in u:
            low, high = bands[case]
            for who, line in (("administrator", a), ("user", u)):
                check(case, low <= line["RoundTripMs"] <= high, "%s's round trip %d ms" % (who, line["RoundTripMs"]))
    if case == "echo":
        check(case, [l["SequenceNumber"] for l in user] == [3489, 3490], "sequence numbers")
        check(case, all(l["StatusKind"] == "rkEcho" and l["ByteCount"] == 52 and l["ReplyTtl"] == 61 for l in user),
              "the echo lines")
    if case == "ipv6":
        check(case, "10043" in user[0].get("Message", ""), "IPv6 under Wine")
sys.exit(1 if failed else 0)
CHECK
