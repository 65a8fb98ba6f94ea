#!/usr/bin/env python3
"""The comparisons of scripts/bench.sh, each run where the script puts it (inside a
private namespace with its test hosts, or beside an X server). Each prints its raw
figures as JSON lines to --out and a short summary to stdout.

  compare.py accuracy --probe P --count N --out F HOST:DELAY_MS ...
  compare.py check    --checker C --rounds N --out F HOST ... (four names)
  compare.py window   --watch W --runs N --out F NAME=COMMAND ...
"""
import argparse
import json
import re
import shlex
import socket
import statistics
import struct
import subprocess
import sys
import threading
import time

def write_lines(path, rows):
    with open(path, "w") as f:
        for row in rows:
            f.write(json.dumps(row) + "\n")


class WireClock:
    """Every IPv4 echo request leaving this namespace and every echo reply entering it,
    with the kernel's time stamp, from a packet socket beside both tools: the round trip
    of each exchange as the wire saw it, to hold each tool's figure against."""

    SO_TIMESTAMPNS = 35
    PACKET_OUTGOING = 4

    def __init__(self):
        # All protocols: a socket bound to one protocol never sees outgoing packets.
        self.sock = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(0x0003))
        self.sock.setsockopt(socket.SOL_SOCKET, self.SO_TIMESTAMPNS, 1)
        self.sock.settimeout(0.2)
        self.requests, self.replies = {}, {}
        self.running = True
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while self.running:
            try:
                data, ancillary, _, address = self.sock.recvmsg(2048, 64)
            except socket.timeout:
                continue
            stamp = None
            for level, kind, value in ancillary:
                if level == socket.SOL_SOCKET and kind == self.SO_TIMESTAMPNS:
                    seconds, nanoseconds = struct.unpack("qq", value[:16])
                    stamp = seconds * 1000.0 + nanoseconds / 1e6
            start = (data[0] & 0x0F) * 4 if data else 0
            if stamp is None or address[1] != 0x0800 or len(data) < start + 8 or data[9] != 1:
                continue
            kind, key = data[start], data[start + 4:start + 8]  # identifier and sequence bytes
            if kind == 8 and address[2] == self.PACKET_OUTGOING:
                self.requests.setdefault(key, []).append(stamp)
            elif kind == 0 and address[2] != self.PACKET_OUTGOING:
                self.replies.setdefault(key, []).append(stamp)

    def round_trip(self, key, after):
        """The exchange of identifier and sequence bytes key whose request left after
        `after` (ms on the same clock), or None."""
        for sent in self.requests.get(key, []):
            if sent >= after:
                answers = [r for r in self.replies.get(key, []) if r >= sent]
                return round(min(answers) - sent, 3) if answers else None
        return None

    def stop(self):
        self.running = False
        self.thread.join()
        self.sock.close()


def echo_pair(args, host, delay_ms, ping_first):
    """Starts both tools at once, each for two echoes in a row (ping paced to follow the
    probe, which sends its second request when the first reply is in); returns their
    outputs and process ids."""
    # Above the responder's priority, so that neither tool waits for the harness to wake.
    rt = ["chrt", "-f", str(args.tool_priority)] if args.tool_priority else []
    interval = "%.3f" % ((delay_ms + 1.0) / 1000.0)
    commands = [rt + ["ping", "-n", "-c", "2", "-i", interval, "-W", "2", host],
                rt + [args.probe, "-c", "2", "-t", "2000", host]]
    if not ping_first:
        commands.reverse()
    running = [subprocess.Popen(c, stdout=subprocess.PIPE, text=True) for c in commands]
    outputs = [p.communicate(timeout=10)[0] for p in running]
    pids = [p.pid for p in running]
    if not ping_first:
        outputs.reverse()
        pids.reverse()
    return outputs, pids


def summarise(rows, host, delay, echo_in_process):
    mine = [r for r in rows if r["host"] == host and r["echo_in_process"] == echo_in_process]
    pairs = [r for r in mine if "difference_ms" in r]
    differences = [r["difference_ms"] for r in pairs]
    s = {
        "delay_ms": delay, "echo_in_process": echo_in_process, "echoes": len(mine), "pairs": len(pairs),
        "ping_median_ms": statistics.median(r["ping_ms"] for r in pairs),
        "ours_median_ms": statistics.median(r["ours_ms"] for r in pairs),
        "difference_median_ms": round(statistics.median(differences), 3),
        "difference_max_abs_ms": round(max(abs(d) for d in differences), 3),
        "pairs_over_1ms": sum(1 for d in differences if abs(d) > 1.0),
    }
    ours_wire = [r["ours_minus_wire_ms"] for r in mine if "ours_minus_wire_ms" in r]
    ping_wire = [r["ping_minus_wire_ms"] for r in mine if "ping_minus_wire_ms" in r]
    if ours_wire and ping_wire:
        s.update({
            "wire_matched": min(len(ours_wire), len(ping_wire)),
            "ours_minus_wire_min_ms": round(min(ours_wire), 3), "ours_minus_wire_max_ms": round(max(ours_wire), 3),
            "ours_minus_wire_median_ms": round(statistics.median(ours_wire), 3),
            "ping_minus_wire_min_ms": round(min(ping_wire), 3), "ping_minus_wire_max_ms": round(max(ping_wire), 3),
        })
        # What the two tools disagree on once each exchange's own wire time is taken out:
        # the responder does not answer two requests with the very same delay.
        net = [r["ours_minus_wire_ms"] - r["ping_minus_wire_ms"] for r in mine
               if "ours_minus_wire_ms" in r and "ping_minus_wire_ms" in r]
        s.update({"net_difference_max_abs_ms": round(max(abs(d) for d in net), 3),
                  "net_pairs_over_1ms": sum(1 for d in net if abs(d) > 1.0),
                  "wire_difference_max_abs_ms": round(max(abs(r["wire_ours_ms"] - r["wire_ping_ms"]) for r in mine
                                                          if r["wire_ours_ms"] is not None and r["wire_ping_ms"] is not None), 3)})
    return s


def accuracy(args):
    """Side by side: for every echo, iputils ping and kvarza-probe start together, so both
    requests meet the same responder delay and the same machine load, and a packet socket
    times both exchanges on the wire. Each process sends two echoes: the first pays the
    process's cold start (its first socket and first send), the second is a warm one, as
    in a window that lives on."""
    rows, summary = [], []
    wire = WireClock()
    for target in args.targets:
        host, delay = target.rsplit(":", 1)
        delay = float(delay)
        # The first echoes to a fresh host also wait for the responder's first wake; not counted.
        echo_pair(args, host, delay, True)
        for n in range(args.count):
            began = time.time() * 1000.0
            (ping_out, probe_out), (ping_pid, probe_pid) = echo_pair(args, host, delay, n % 2 == 0)
            # The capture thread may lag a moment behind the tools' exit.
            time.sleep(0.01)
            ping_times = {int(m.group(1)): float(m.group(2))
                          for m in re.finditer(r"icmp_seq=(\d+) .*time=([0-9.]+) ms", ping_out)}
            ours_lines = [json.loads(line) for line in probe_out.splitlines() if line.startswith("{")]
            for k in (1, 2):
                ours = ours_lines[k - 1] if len(ours_lines) >= k else {}
                row = {"host": host, "delay_ms": delay, "echo": n + 1, "echo_in_process": k,
                       "ping_ms": ping_times.get(k),
                       "ours_ms": ours.get("RoundTripMs") if ours.get("StatusKind") == "rkEcho" else None}
                if row["ping_ms"] is not None and row["ours_ms"] is not None:
                    row["difference_ms"] = round(row["ours_ms"] - row["ping_ms"], 3)
                # The same exchanges on the wire. Our request carries the process id and the
                # sequence number low byte first; ping's (raw socket, as root) in network order.
                ours_key = struct.pack("<HH", probe_pid & 0xFFFF, ours.get("SequenceNumber", 0))
                ping_key = struct.pack(">HH", ping_pid & 0xFFFF, k)
                row["wire_ours_ms"] = wire.round_trip(ours_key, began - 1)
                row["wire_ping_ms"] = wire.round_trip(ping_key, began - 1)
                if row["wire_ours_ms"] is not None and row["ours_ms"] is not None:
                    row["ours_minus_wire_ms"] = round(row["ours_ms"] - row["wire_ours_ms"], 3)
                if row["wire_ping_ms"] is not None and row["ping_ms"] is not None:
                    row["ping_minus_wire_ms"] = round(row["ping_ms"] - row["wire_ping_ms"], 3)
                rows.append(row)
        summary += [summarise(rows, host, delay, 2), summarise(rows, host, delay, 1)]
    wire.stop()
    write_lines(args.out, rows + [dict(summary=s) for s in summary])
    for s in summary:
        s["which"] = "warm" if s["echo_in_process"] == 2 else "cold"
        print("accuracy %(delay_ms)g ms, %(which)s echoes: %(pairs)d/%(echoes)d pairs, median ping %(ping_median_ms).2f ms, "
              "ours %(ours_median_ms).2f ms, ours - ping median %(difference_median_ms)+.2f ms, "
              "max |ours - ping| %(difference_max_abs_ms).2f ms, %(pairs_over_1ms)d pairs over 1 ms" % s)
        if "wire_matched" in s:
            print("accuracy %(delay_ms)g ms, %(which)s echoes, against the wire (%(wire_matched)d exchanges): "
                  "ours %(ours_minus_wire_min_ms)+.2f to %(ours_minus_wire_max_ms)+.2f ms (median "
                  "%(ours_minus_wire_median_ms)+.2f), ping %(ping_minus_wire_min_ms)+.2f to "
                  "%(ping_minus_wire_max_ms)+.2f ms; the two exchanges' wire times differ by up to "
                  "%(wire_difference_max_abs_ms).2f ms, net of that the tools differ by at most "
                  "%(net_difference_max_abs_ms).2f ms (%(net_pairs_over_1ms)d over 1 ms)" % s)
    return 0 if all(s["pairs"] == args.count for s in summary) else 1


def check(args):
    """The window's check of four hosts, round after round: wall time against the round
    trips the client reported; the difference is what the client adds."""
    result = subprocess.run([args.checker, str(args.rounds)] + args.hosts, capture_output=True, text=True, timeout=600)
    rounds = [json.loads(line) for line in result.stdout.splitlines() if line.startswith("{")]
    if result.returncode != 0 or len(rounds) != args.rounds:
        sys.stderr.write(result.stderr)
        return 1
    scripted = sum(float(d) for d in args.delays.split(","))
    for r in rounds:
        r["overhead_per_host_ms"] = round((r["wall_ms"] - r["round_trip_sum_ms"]) / 4, 3)
        # Against the hosts' own delays: free of our millisecond rounding, but it also
        # holds the link and the responder's reaction time.
        r["beyond_scripted_delay_per_host_ms"] = round((r["wall_ms"] - scripted) / 4, 3)
    # The first round also pays for the first name lookups and the first socket.
    steady = rounds[1:] if len(rounds) > 1 else rounds
    overheads = [r["overhead_per_host_ms"] for r in steady]
    summary = {
        "rounds": len(steady),
        "wall_median_ms": round(statistics.median(r["wall_ms"] for r in steady), 3),
        "round_trip_sum_median_ms": statistics.median(r["round_trip_sum_ms"] for r in steady),
        "overhead_per_host_median_ms": round(statistics.median(overheads), 3),
        "overhead_per_host_max_ms": round(max(overheads), 3),
        "first_round_overhead_per_host_ms": rounds[0]["overhead_per_host_ms"],
        "scripted_delay_sum_ms": scripted,
        "beyond_scripted_delay_per_host_median_ms": round(
            statistics.median(r["beyond_scripted_delay_per_host_ms"] for r in steady), 3),
    }
    write_lines(args.out, rounds + [dict(summary=summary)])
    print("check of four hosts: median wall %(wall_median_ms).2f ms against a round-trip sum of "
          "%(round_trip_sum_median_ms)g ms: %(overhead_per_host_median_ms).2f ms per host (max "
          "%(overhead_per_host_max_ms).2f, first round %(first_round_overhead_per_host_ms).2f); "
          "%(beyond_scripted_delay_per_host_median_ms).2f ms per host beyond the hosts' scripted delays "
          "(%(scripted_delay_sum_ms)g ms)" % summary)
    return 0


def window(args):
    """Start-up to the first shown window and peak memory, the programs in turn."""
    programs = [p.split("=", 1) for p in args.programs]
    rows = []
    for run in range(args.runs):
        for name, command in programs:
            result = subprocess.run([args.watch, "--"] + shlex.split(command), capture_output=True, text=True,
                                    timeout=60)
            if result.returncode != 0:
                sys.stderr.write("%s: %s\n" % (name, result.stderr))
                return 1
            row = json.loads(result.stdout.strip().splitlines()[-1])
            row.update(program=name, run=run + 1)
            rows.append(row)
    summary = {}
    for name, _ in programs:
        mine = [r for r in rows if r["program"] == name]
        summary[name] = {"shown_median_ms": round(statistics.median(r["shown_ms"] for r in mine), 2),
                         "peak_rss_median_kib": statistics.median(r["peak_rss_kib"] for r in mine)}
    base, product = programs[-1][0], programs[0][0]
    summary["ratios"] = {
        "shown": round(summary[product]["shown_median_ms"] / summary[base]["shown_median_ms"], 3),
        "peak_rss": round(summary[product]["peak_rss_median_kib"] / summary[base]["peak_rss_median_kib"], 3),
    }
    write_lines(args.out, rows + [dict(summary=summary)])
    for name, _ in programs:
        print("window %s: shown after %.1f ms (median of %d), peak RSS %d KiB" %
              (name, summary[name]["shown_median_ms"], args.runs, summary[name]["peak_rss_median_kib"]))
    print("window ratios %s/%s: start-up %.2fx, peak memory %.2fx" %
          (product, base, summary["ratios"]["shown"], summary["ratios"]["peak_rss"]))
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="what", required=True)
    a = sub.add_parser("accuracy")
    a.add_argument("--probe", required=True)
    a.add_argument("--count", type=int, default=20)
    a.add_argument("--tool-priority", type=int, default=0, help="SCHED_FIFO priority of both tools (0: none)")
    a.add_argument("--out", required=True)
    a.add_argument("targets", nargs="+")
    c = sub.add_parser("check")
    c.add_argument("--checker", required=True)
    c.add_argument("--rounds", type=int, default=20)
    c.add_argument("--out", required=True)
    c.add_argument("--delays", default="0,0,0,0", help="the hosts' scripted delays in ms, comma-separated")
    c.add_argument("hosts", nargs=4)
    w = sub.add_parser("window")
    w.add_argument("--watch", required=True)
    w.add_argument("--runs", type=int, default=10)
    w.add_argument("--out", required=True)
    w.add_argument("programs", nargs="+", help="NAME=COMMAND; the last one is the floor")
    args = parser.parse_args()
    return {"accuracy": accuracy, "check": check, "window": window}[args.what](args)


if __name__ == "__main__":
    sys.exit(main())
