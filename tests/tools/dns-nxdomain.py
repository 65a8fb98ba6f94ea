#!/usr/bin/env python3
"""A resolver for test namespaces: answers every query on 127.0.0.1:53 with "no such
name", so that names missing from the namespace's hosts file fail as they would on a
real network. Stops by itself after --seconds (default 3600) or when stdin closes."""
import argparse
import select
import socket
import sys
import time

parser = argparse.ArgumentParser()
parser.add_argument("--seconds", type=float, default=3600)
args = parser.parse_args()

sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.bind(("127.0.0.1", 53))
print("ready", flush=True)
deadline = time.monotonic() + args.seconds
while time.monotonic() < deadline:
    ready, _, _ = select.select([sock, sys.stdin], [], [], 1.0)
    if sys.stdin in ready and not sys.stdin.buffer.read1(1):
        break
    if sock in ready:
        query, peer = sock.recvfrom(512)
        if len(query) < 12:
            continue
        # Same id and question; response, recursion available, rcode 3 (NXDOMAIN), no answers.
        flags = 0x8000 | (query[2] & 0x01) << 8 | 0x0080 | 3
        reply = query[:2] + flags.to_bytes(2, "big") + query[4:6] + b"\0\0\0\0\0\0" + query[12:]
        sock.sendto(reply, peer)
