#!/usr/bin/env python3
"""One test host: a network namespace joined to this one by a veth pair, with the kernel's
echo replies off and responder.py answering in their place.

Host N (1 to 250) is 198.18.N.2/24, fd7e:5a1f:N::2/64 and fd7e:5a1f:N::198.18.N.2;
this side of the link is 198.18.N.1 and fd7e:5a1f:N::1.

  testhost.py [--index N|auto] [--mode MODE] [--delay-ms MS] [--noise-ms MS] [--noise-for S]
              [--seconds S] [-- COMMAND ...]

MODE and the times are responder.py's (see there).

With a COMMAND: runs it with KVARZA_HOST_V4, KVARZA_HOST_V6, KVARZA_HOST_V6_TAIL,
KVARZA_LOCAL_V4, KVARZA_LOCAL_V6 (and the same with HOST<N>/LOCAL<N> in place of
HOST/LOCAL) in its environment, then removes the host and exits with the command's status.
Without one: prints a "host-ready" JSON line with the addresses, passes the responder's
JSON lines on, and removes the host when stdin closes or after --seconds.

Only runs inside a private network namespace (tests/tools/private-netns.sh): it refuses a
namespace that has any link but loopback and earlier test hosts' veths. The host
namespace is held by the responder process alone, so it goes away with it, whatever
happens to this script; no file or name is left behind.
"""
import argparse
import ipaddress
import json
import os
import re
import select
import subprocess
import sys
import threading
import time

from responder import MODES

HERE = os.path.dirname(os.path.abspath(__file__))
LINK_PREFIX = "kv"
HOST_LINK = re.compile(r"^kv\d+h(\d+)$")  # kv<harness pid>h<host number>


def fail(message, status=2):
    sys.stderr.write("testhost: %s\n" % message)
    sys.exit(status)


def run(*command):
    result = subprocess.run(command, capture_output=True, text=True, timeout=20)
    if result.returncode != 0:
        raise RuntimeError("%s: %s" % (" ".join(command), result.stderr.strip()))
    return result.stdout


def run_batch(command, lines):
    result = subprocess.run(command, input="\n".join(lines) + "\n", capture_output=True, text=True, timeout=20)
    if result.returncode != 0:
        raise RuntimeError("%s: %s" % (" ".join(command), result.stderr.strip()))


def links():
    return [line.split(":")[1].strip().split("@")[0] for line in run("ip", "-o", "link", "show").splitlines()]


def hosts_in_use():
    """Numbers of the test hosts whose links are in this namespace (kv<pid>h<number>)."""
    return {int(match.group(1)) for match in map(HOST_LINK.match, links()) if match}


def check_private_namespace():
    if os.environ.get("KVARZA_IN_PRIVATE_NETNS") != "1":
        fail("run me inside tests/tools/private-netns.sh", 77)
    foreign = [name for name in links() if name != "lo" and not HOST_LINK.match(name)]
    if foreign:
        fail("this namespace has other links (%s); not a private one" % ", ".join(foreign), 77)


def full_ipv6(text):
    """Eight upper-case groups without leading zeros, never shortened."""
    return ":".join("%X" % int(group, 16) for group in ipaddress.IPv6Address(text).exploded.split(":"))


class TestHost:
    def __init__(self, index, responder_args, seconds):
        self.index = index
        self.link = "%s%dh%d" % (LINK_PREFIX, os.getpid(), index)
        self.host_v4 = "198.18.%d.2" % index
        self.local_v4 = "198.18.%d.1" % index
        self.host_v6 = "fd7e:5a1f:%x::2" % index
        self.host_v6_tail = "fd7e:5a1f:%x::%s" % (index, self.host_v4)
        self.local_v6 = "fd7e:5a1f:%x::1" % index
        if index in hosts_in_use():
            fail("host %d is in use in this namespace" % index)
        # The responder holds the host's namespace: unshare makes it and execs into it.
        self.responder = subprocess.Popen(
            ["unshare", "--net", "--", sys.executable, os.path.join(HERE, "responder.py"),
             "--peer4", self.local_v4, "--peer6", self.local_v6, "--source6", self.host_v6, "--seconds", str(seconds)] + responder_args,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        first = self.responder.stdout.readline()
        if '"ready"' not in first:
            self.close()
            fail("responder did not start: %r" % first, 1)
        self.responder_ready = first
        try:
            self.configure()
        except Exception:
            self.close()
            raise

    def configure(self):
        # Fixed MAC addresses and neighbour entries: the first solicitation can go out before
        # the other end has joined its multicast group, and the next one follows only a
        # second later.
        here_mac = "02:6b:76:%02x:00:01" % self.index
        there_mac = "02:6b:76:%02x:00:02" % self.index
        ours = [
            "link add %s address %s type veth peer name eth0 address %s netns %d"
            % (self.link, here_mac, there_mac, self.responder.pid),
            "addr add %s/24 dev %s" % (self.local_v4, self.link),
            "addr add %s/64 dev %s nodad" % (self.local_v6, self.link),
        ]
        ours += ["neigh replace %s lladdr %s dev %s nud permanent" % (address, there_mac, self.link)
                 for address in (self.host_v4, self.host_v6, self.host_v6_tail)]
        ours.append("link set %s up" % self.link)
        theirs = [
            "link set lo up",
            "addr add %s/24 dev eth0" % self.host_v4,
            "addr add %s/64 dev eth0 nodad" % self.host_v6,
            "addr add %s/64 dev eth0 nodad" % self.host_v6_tail,
        ]
        theirs += ["neigh replace %s lladdr %s dev eth0 nud permanent" % (address, here_mac)
                   for address in (self.local_v4, self.local_v6)]
        theirs.append("link set eth0 up")
        run_batch(["ip", "-batch", "-"], ours)
        # Inside the host: the kernel's echo replies off (the responder answers instead).
        run_batch(["nsenter", "--target", str(self.responder.pid), "--net", "--", "sh", "-c",
                   "echo 1 > /proc/sys/net/ipv4/icmp_echo_ignore_all && "
                   "echo 1 > /proc/sys/net/ipv6/icmp/echo_ignore_all && exec ip -batch -"], theirs)
        # Both ends report carrier within a few milliseconds; wait for it, bounded.
        deadline = time.monotonic() + 5
        while "state UP" not in run("ip", "link", "show", self.link):
            if time.monotonic() > deadline:
                raise RuntimeError("link %s did not come up" % self.link)
            time.sleep(0.01)

    def addresses(self):
        return {
            "index": self.index,
            "link": self.link,
            "host_v4": self.host_v4,
            "host_v6": self.host_v6,
            "host_v6_tail": self.host_v6_tail,
            "host_v6_full": full_ipv6(self.host_v6),
            "host_v6_tail_full": full_ipv6(self.host_v6_tail),
            "local_v4": self.local_v4,
            "local_v6": self.local_v6,
            "local_v6_full": full_ipv6(self.local_v6),
        }

    def environment(self):
        env = dict(os.environ)
        for tag in ("", str(self.index)):
            env["KVARZA_HOST%s_V4" % tag] = self.host_v4
            env["KVARZA_HOST%s_V6" % tag] = self.host_v6
            env["KVARZA_HOST%s_V6_TAIL" % tag] = self.host_v6_tail
            env["KVARZA_LOCAL%s_V4" % tag] = self.local_v4
            env["KVARZA_LOCAL%s_V6" % tag] = self.local_v6
        return env

    def close(self):
        """Ends the responder (our own child, by its pid) and with it the host namespace."""
        if self.responder.poll() is None:
            self.responder.stdin.close()
            try:
                self.responder.wait(timeout=3)
            except subprocess.TimeoutExpired:
                self.responder.kill()
                self.responder.wait(timeout=3)
        # The veth pair goes with the host namespace; wait until it has, bounded.
        deadline = time.monotonic() + 3
        while self.link in links() and time.monotonic() < deadline:
            time.sleep(0.01)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--index", default="1", help="1 to 250, or auto: the lowest one not in use here")
    parser.add_argument("--mode", choices=MODES, default="echo")
    parser.add_argument("--delay-ms", type=float, default=0)
    parser.add_argument("--noise-ms", type=float, default=50)
    parser.add_argument("--noise-for", type=float, default=0, help="seconds of noise (default: all the time)")
    parser.add_argument("--seconds", type=float, default=300, help="life time limit (default 300)")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    check_private_namespace()
    if args.index == "auto":
        used = hosts_in_use()
        args.index = next((str(n) for n in range(1, 251) if n not in used), "0")
    if not args.index.isdigit() or not 1 <= int(args.index) <= 250:
        parser.error("--index must be 1 to 250 or auto")
    args.index = int(args.index)

    responder_args = ["--mode", args.mode, "--delay-ms", str(args.delay_ms), "--noise-ms", str(args.noise_ms),
                      "--noise-for", str(args.noise_for)]
    host = TestHost(args.index, responder_args, args.seconds)
    try:
        if command:
            # The responder's report lines are not wanted here; drain them so it never blocks.
            threading.Thread(target=lambda: [None for _ in host.responder.stdout], daemon=True).start()
            try:
                status = subprocess.run(command, env=host.environment(), timeout=args.seconds).returncode
            except subprocess.TimeoutExpired:
                fail("command ran longer than %g s" % args.seconds, 1)
            sys.exit(status)
        sys.stdout.write(json.dumps(dict(event="host-ready", **host.addresses())) + "\n")
        sys.stdout.write(host.responder_ready)
        sys.stdout.flush()

        def pass_on():
            for line in host.responder.stdout:
                sys.stdout.write(line)
                sys.stdout.flush()

        threading.Thread(target=pass_on, daemon=True).start()
        deadline = time.monotonic() + args.seconds
        while time.monotonic() < deadline:
            left = deadline - time.monotonic()
            readable, _, _ = select.select([sys.stdin], [], [], max(0.0, min(left, 1.0)))
            if readable and not sys.stdin.buffer.read1(4096):
                break
            if host.responder.poll() is not None:
                break
    finally:
        host.close()


if __name__ == "__main__":
    main()
