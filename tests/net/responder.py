#!/usr/bin/env python3
"""Scripted ICMP/ICMPv6 responder for a test host.

Runs inside the test host's network namespace, where the kernel's own echo replies are
switched off, and answers echo requests as its mode says. It parses requests and builds
replies on its own (own checksum, own layouts) so that it shares no mistake with the
client under test.

Modes:
  echo                   answer every echo request (after --delay-ms)
  silent                 answer nothing
  wrong-seq              answer at once with another sequence number, then rightly
                         after --delay-ms
  short-first            answer at once with a bare 8-byte echo header carrying the right
                         sequence number, then fully after --delay-ms
  unreachable            answer with "host unreachable" quoting the whole request
  unreachable-then-echo  the same, then the right echo reply after --delay-ms
  noise                  answer nothing, but send an echo reply or request with other
                         sequence numbers, 28 or 1008 bytes long, to --peer4/--peer6
                         every --noise-ms (for --noise-for seconds, or all the time)

Every request and every datagram sent is reported as one JSON line on stdout. The
responder ends when stdin closes or after --seconds.
"""
import argparse
import heapq
import json
import os
import select
import socket
import struct
import sys
import time

MODES = ("echo", "silent", "wrong-seq", "short-first", "unreachable", "unreachable-then-echo", "noise")
# Replies leave with this TTL / hop limit, so a test can tell them from the kernel's (64).
REPLY_HOPS = 61
NOISE_IDENTIFIER = 0x4E5A


def internet_checksum(data: bytes) -> int:
    """RFC 1071 over big-endian words."""
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def with_checksum(message: bytes, pseudo: bytes = b"") -> bytes:
    blank = message[:2] + b"\0\0" + message[4:]
    return blank[:2] + struct.pack("!H", internet_checksum(pseudo + blank)) + blank[4:]


def pseudo_header(source: bytes, destination: bytes, length: int) -> bytes:
    return source + destination + struct.pack("!I", length) + b"\0\0\0" + bytes([socket.IPPROTO_ICMPV6])


def emit(**fields):
    sys.stdout.write(json.dumps(fields) + "\n")
    sys.stdout.flush()


class Responder:
    def __init__(self, args):
        self.args = args
        self.queue = []  # (due, order, family, message, destination, source)
        self.order = 0
        self.last_sequence = {4: None, 6: None}
        self.noise_count = 0
        self.sock4 = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
        self.sock4.setsockopt(socket.IPPROTO_IP, socket.IP_TTL, REPLY_HOPS)
        self.sock6 = socket.socket(socket.AF_INET6, socket.SOCK_RAW, socket.IPPROTO_ICMPV6)
        self.sock6.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_RECVPKTINFO, 1)
        self.sock6.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_RECVHOPLIMIT, 1)
        self.sock6.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_UNICAST_HOPS, REPLY_HOPS)

    # -- sending ---------------------------------------------------------------------

    def schedule(self, delay_ms, family, message, destination, source, what):
        self.order += 1
        due = time.monotonic() + delay_ms / 1000.0
        heapq.heappush(self.queue, (due, self.order, family, message, destination, source, what))

    def send(self, family, message, destination, source, what):
        try:
            if family == 4:
                self.sock4.sendto(message, (destination, 0))
            else:
                dst = socket.inet_pton(socket.AF_INET6, destination)
                src = socket.inet_pton(socket.AF_INET6, source) if source else None
                if src:
                    message = with_checksum(message, pseudo_header(src, dst, len(message)))
                    info = [(socket.IPPROTO_IPV6, socket.IPV6_PKTINFO, src + struct.pack("@I", 0))]
                else:
                    info = []
                self.sock6.sendmsg([message], info, 0, (destination, 0))
        except OSError as error:
            # Noise may start before the link is up; a test sees missing replies anyway.
            emit(event="send-failed", family=family, what=what, destination=destination, error=error.strerror)
            return
        emit(event="sent", family=family, what=what, destination=destination, type=message[0],
             length=len(message))

    def flush_due(self):
        now = time.monotonic()
        while self.queue and self.queue[0][0] <= now:
            _, _, family, message, destination, source, what = heapq.heappop(self.queue)
            self.send(family, message, destination, source, what)

    # -- answering -------------------------------------------------------------------

    def answer(self, family, request, quoted, destination, source):
        """request: the ICMP(v6) echo request; quoted: what an error message quotes."""
        mode = self.args.mode
        delay = self.args.delay_ms
        reply_type = 0 if family == 4 else 129
        reply = bytes([reply_type, 0]) + b"\0\0" + request[4:]
        if family == 4:
            reply = with_checksum(reply)
        if mode == "echo":
            self.schedule(delay, family, reply, destination, source, "echo")
        elif mode == "wrong-seq":
            (sequence,) = struct.unpack("!H", request[6:8])
            wrong = reply[:6] + struct.pack("!H", sequence ^ 0xFFFF) + reply[8:]
            if family == 4:
                wrong = with_checksum(wrong)
            self.schedule(0, family, wrong, destination, source, "wrong-sequence")
            self.schedule(delay, family, reply, destination, source, "echo")
        elif mode == "short-first":
            short = reply[:8]
            if family == 4:
                short = with_checksum(short)
            self.schedule(0, family, short, destination, source, "short")
            self.schedule(delay, family, reply, destination, source, "echo")
        elif mode in ("unreachable", "unreachable-then-echo"):
            # Host unreachable: type 3 code 1 on IPv4, type 1 code 3 (address) on IPv6.
            head = bytes([3, 1]) if family == 4 else bytes([1, 3])
            error = head + b"\0\0" + b"\0\0\0\0" + quoted
            if family == 4:
                error = with_checksum(error)
            self.schedule(0, family, error, destination, source, "unreachable")
            if mode == "unreachable-then-echo":
                self.schedule(delay, family, reply, destination, source, "echo")

    def receive4(self):
        packet, (sender, _) = self.sock4.recvfrom(65535)
        header_length = (packet[0] & 0x0F) * 4
        message = packet[header_length:]
        if len(message) < 8 or message[0] != 8 or message[1] != 0:
            return
        identifier, sequence = struct.unpack("!HH", message[4:8])
        self.last_sequence[4] = sequence
        emit(event="request", family=4, source=sender, destination=socket.inet_ntoa(packet[16:20]),
             identifier=identifier, sequence=sequence, length=len(message),
             checksum_ok=internet_checksum(message) == 0, hop_limit=packet[8])
        self.answer(4, message, packet, sender, None)

    def receive6(self):
        message, ancillary, _, address = self.sock6.recvmsg(65535, 256)
        sender = address[0].split("%")[0]
        if len(message) < 8 or message[0] != 128 or message[1] != 0:
            return
        local = None
        hops = 0
        for level, kind, data in ancillary:
            if level == socket.IPPROTO_IPV6 and kind == socket.IPV6_PKTINFO:
                local = data[:16]
            elif level == socket.IPPROTO_IPV6 and kind == socket.IPV6_HOPLIMIT:
                (hops,) = struct.unpack("@i", data[:4])
        if local is None:
            return
        identifier, sequence = struct.unpack("!HH", message[4:8])
        self.last_sequence[6] = sequence
        source = socket.inet_pton(socket.AF_INET6, sender)
        local_text = socket.inet_ntop(socket.AF_INET6, local)
        emit(event="request", family=6, source=sender, destination=local_text, identifier=identifier,
             sequence=sequence, length=len(message),
             checksum_ok=internet_checksum(pseudo_header(source, local, len(message)) + message) == 0,
             hop_limit=hops)
        # The raw socket gives no IPv6 header; rebuild the one the request came with.
        header = struct.pack("!IHBB", 6 << 28, len(message), socket.IPPROTO_ICMPV6, hops) + source + local
        self.answer(6, message, header + message, sender, local_text)

    # -- noise -----------------------------------------------------------------------

    def noise(self):
        self.noise_count += 1
        for family, peer in ((4, self.args.peer4), (6, self.args.peer6)):
            if not peer:
                continue
            # Any sequence number but the last request's.
            last = self.last_sequence[family]
            sequence = (0x7E00 + self.noise_count) & 0xFFFF
            if sequence == last:
                sequence ^= 0x0100
            if family == 4:
                kind = 0 if self.noise_count % 2 else 8
            else:
                kind = 129 if self.noise_count % 2 else 128
            # Every other one is longer than a client's receive buffer for a small request.
            payload = b"noise" * (4 if self.noise_count % 4 < 2 else 200)
            message = bytes([kind, 0]) + b"\0\0" + struct.pack("!HH", NOISE_IDENTIFIER, sequence) + payload
            if family == 4:
                message = with_checksum(message)
            self.send(family, message, peer, self.args.source6 if family == 6 else None, "noise")

    # -- main loop -------------------------------------------------------------------

    def run(self):
        emit(event="ready", pid=os.getpid(), mode=self.args.mode)
        end = time.monotonic() + self.args.seconds
        next_noise = time.monotonic()
        noise_end = next_noise + self.args.noise_for if self.args.noise_for > 0 else end
        watch = [self.sock4, self.sock6, sys.stdin]
        while True:
            now = time.monotonic()
            if now >= end:
                return
            wake = end
            if self.queue:
                wake = min(wake, self.queue[0][0])
            if self.args.mode == "noise" and now < noise_end:
                if now >= next_noise:
                    self.noise()
                    next_noise += self.args.noise_ms / 1000.0
                wake = min(wake, next_noise)
            readable, _, _ = select.select(watch, [], [], max(0.0, min(wake - time.monotonic(), 0.5)))
            if sys.stdin in readable and not sys.stdin.buffer.read1(4096):
                return
            if self.sock4 in readable:
                self.receive4()
            if self.sock6 in readable:
                self.receive6()
            self.flush_due()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--mode", choices=MODES, default="echo")
    parser.add_argument("--delay-ms", type=float, default=0)
    parser.add_argument("--noise-ms", type=float, default=50)
    parser.add_argument("--noise-for", type=float, default=0, help="seconds of noise (0: all the time)")
    parser.add_argument("--peer4", help="where noise goes (IPv4)")
    parser.add_argument("--peer6", help="where noise goes (IPv6)")
    parser.add_argument("--source6", help="where IPv6 noise comes from (the kernel's choice otherwise)")
    parser.add_argument("--seconds", type=float, default=300)
    args = parser.parse_args()
    if args.noise_ms < 5:
        parser.error("--noise-ms must be at least 5")
    Responder(args).run()


if __name__ == "__main__":
    main()
