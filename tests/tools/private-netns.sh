#!/usr/bin/env bash
# Runs a command as root in a private network and mount namespace: only loopback, up,
# its own hosts file and a resolver on loopback, so that no test traffic or name lookup
# leaves the namespace. Exits 77 (skipped) where namespaces cannot be made.
#
#   private-netns.sh [--hosts FILE] COMMAND [ARGS...]
#
# FILE becomes /etc/hosts inside (default: tests/tools/test-hosts).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
hosts="$here/test-hosts"
if [[ "${1:-}" == "--hosts" ]]; then hosts=$2; shift 2; fi

if [[ "${KVARZA_IN_PRIVATE_NETNS:-}" != "1" ]]; then
  if [[ $(id -u) -ne 0 ]] || ! unshare -n -m true 2>/dev/null; then
    echo "private-netns: needs root and namespaces; skipped" >&2
    exit 77
  fi
  export KVARZA_IN_PRIVATE_NETNS=1
  exec unshare -n -m --propagation private -- "$0" --hosts "$hosts" "$@"
fi

ip link set lo up
resolv=$(mktemp)
started=$(mktemp)
trap 'rm -f "$resolv" "$started"' EXIT
printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' > "$resolv"
chmod 644 "$resolv"  # programs run as other users read it too
mount --bind "$hosts" /etc/hosts
mount --bind "$resolv" /etc/resolv.conf
# A resolver that knows no names, fed by a pipe so that it ends with this script. It says
# "ready" once its port is bound; probing the port by binding it would race with it.
exec 3> >(exec python3 "$here/dns-nxdomain.py" >"$started")
for _ in $(seq 200); do
  grep -q ready "$started" && break
  sleep 0.05
done
"$@"
