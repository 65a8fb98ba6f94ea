#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets: the datagrams of the unit tests (echo
replies, error messages quoting the request, noise, short and odd headers) framed in
each target's input layout (see the readers at the top of each target).

    make-seeds.py OUT_DIR    -> OUT_DIR/<Target>/<name>
"""
import pathlib
import struct
import sys

PID = 70000 & 0xFFFF  # the identifier the scripted client puts in its requests
SEQ = 3489
NOW = 1015
STAMP = 1000
SRC = bytes([198, 18, 0, 2])
DST = bytes([198, 18, 0, 1])
GATEWAY = bytes([198, 18, 0, 254])


def echo(kind, seq=SEQ, stamp=STAMP, size=32, ident=PID):
    body = struct.pack("<BBHHHI", kind, 0, 0, ident, seq, stamp)
    return body + bytes(max(size, 12) - len(body))


def error(kind, code, rest, quoted):
    return struct.pack(">BBHI", kind, code, 0, rest) + quoted


def ipv4(icmp, ttl=57, ihl=5):
    header = struct.pack(">BBHHHBBH4s4s", 0x40 | ihl, 0, 4 * ihl + len(icmp), 0, 0, ttl, 1, 0, SRC, DST)
    return header + bytes(4 * ihl - 20) + icmp


def v4_decoder(datagram, packet_size=32, counter=SEQ, now=NOW, stale=0):
    return struct.pack("<HHIB", packet_size, counter, now, stale) + datagram


def v6_decoder(datagram, packet_size=32, counter=SEQ, now=NOW, hop=61, stale=0):
    return struct.pack("<HHIBB", packet_size, counter, now, hop, stale) + datagram


def header(selector, data, mode=0, index=0, word=1):
    return struct.pack("<BBII", selector, mode, index, word) + data


# Wait target flags: IPv6, answer, answer with an error message, corrupt the answer.
V6, ANSWER, AS_ERROR, CORRUPT = 1, 2, 4, 8


def wait(flags, datagrams=(), packet_size=32, timeout=5000, sequence=0, delay=15, corrupt=(0, 0),
         start=1000, payload=b""):
    out = struct.pack("<BHHHHHBI", flags, packet_size, timeout, sequence, delay, corrupt[0], corrupt[1], start)
    out += bytes([len(payload)]) + payload
    for at, data, extras in datagrams:
        out += struct.pack("<HHB", at, len(data), extras) + data
    return out


def seeds():
    request = echo(8, stamp=STAMP)
    noise = ipv4(echo(0, seq=1, stamp=0), ttl=64)
    yield "HeaderRecordsFuzz", {
        "ip-header": header(0, ipv4(echo(0))),
        "ip-header-at-end": header(0, ipv4(echo(0))[:30], index=10),
        "icmp-header": header(1, echo(0)),
        "icmp-redirect": header(1, error(5, 1, 0, b"")[:4] + GATEWAY + bytes(4)),
        "icmp6-header": header(2, echo(129)),
        "icmp6-union": header(3, bytes([0x34, 0x12, 0xA1, 0x0D]), word=2),
        "address": header(4, SRC),
        "negative-index": header(0, ipv4(b""), mode=1, index=5),
        "index-near-limit": header(1, echo(0), mode=2, index=3),
    }
    yield "DecodeReplyV4Fuzz", {
        "echo-reply": v4_decoder(ipv4(echo(0))),
        "echo-reply-other-sequence": v4_decoder(ipv4(echo(0, seq=SEQ + 1))),
        "own-request": v4_decoder(ipv4(echo(8))),
        "header-with-option": v4_decoder(ipv4(echo(0), ihl=6), packet_size=36),
        "too-short": v4_decoder(ipv4(echo(0))[:27]),
        "unreachable": v4_decoder(ipv4(error(3, 1, 0, request)), packet_size=64),
        "redirect": v4_decoder(ipv4(error(5, 1, int.from_bytes(GATEWAY, "big"), request)), packet_size=64),
        "time-exceeded": v4_decoder(ipv4(error(11, 0, 0, request)), packet_size=64),
        "parameter-problem": v4_decoder(ipv4(error(12, 0, 0x14000000, request)), packet_size=64),
        "source-quench": v4_decoder(ipv4(error(4, 0, 0, request)), packet_size=64),
        "small-buffer": v4_decoder(ipv4(echo(0)), packet_size=4),
        "stamp-wraps": v4_decoder(ipv4(echo(0, stamp=0xFFFFFFF0)), now=0x10),
    }
    yield "DecodeReplyV6Fuzz", {
        "echo-reply": v6_decoder(echo(129)),
        "own-request": v6_decoder(echo(128)),
        "other-sequence": v6_decoder(echo(129, seq=7)),
        "neighbour-solicitation": v6_decoder(bytes([135, 0, 0, 0, 0, 0, 0, 0]) + bytes(16)),
        "too-big": v6_decoder(error(2, 0, 1280, echo(128)), packet_size=64),
        "parameter-problem": v6_decoder(error(4, 1, 40, echo(128)), packet_size=64),
        "unreachable": v6_decoder(error(1, 3, 0, echo(128)), packet_size=64),
        "too-short": v6_decoder(echo(129)[:5]),
        "stamp-wraps": v6_decoder(echo(129, stamp=0xFFFFFFF0), now=0x10),
    }
    yield "WaitForReplyFuzz", {
        "v4-answer": wait(ANSWER),
        "v4-answer-among-noise": wait(ANSWER, [(5, noise, 0), (10, noise, 0), (20, noise, 0)], delay=30),
        "v4-silence": wait(0, timeout=300),
        "v4-noise-only": wait(0, [(100, noise, 0), (200, noise, 0)], timeout=300),
        "v4-error-answer": wait(ANSWER | AS_ERROR, packet_size=64),
        "v4-corrupt-answer": wait(ANSWER | CORRUPT, corrupt=(26, 1)),
        "v4-oversized": wait(ANSWER, [(1, bytes(2000)[:1299], 0)]),
        "v4-payload": wait(ANSWER, payload=b"kvarza", sequence=65535),
        "v6-answer": wait(V6 | ANSWER),
        "v6-error-answer": wait(V6 | ANSWER | AS_ERROR, packet_size=64),
        "v6-noise": wait(V6 | ANSWER, [(3, echo(129, seq=1), 3), (4, bytes([135]) + bytes(23), 2)], delay=9),
        "poll": wait(ANSWER, timeout=0, delay=0),
    }


def main():
    out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "seeds")
    for target, files in seeds():
        folder = out / target
        folder.mkdir(parents=True, exist_ok=True)
        for name, data in files.items():
            (folder / name).write_bytes(data)


if __name__ == "__main__":
    main()
