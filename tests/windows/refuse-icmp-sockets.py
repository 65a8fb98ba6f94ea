#!/usr/bin/env python3
"""Runs a command that may not open ICMP sockets: socket() of AF_INET or AF_INET6 with
SOCK_RAW, or with SOCK_DGRAM and protocol ICMP or ICMPv6, fails with EPERM. Every other
call is left alone.

  refuse-icmp-sockets.py COMMAND [ARGS...]

A Wine server started this way on its own (`wineserver -p`) refuses the programs it
serves raw sockets, as Windows refuses a standard user, while the ICMP echo service,
which another Wine process runs, keeps working. The filter is a seccomp one, inherited by
everything the command starts and impossible to take back.
"""
import ctypes
import os
import platform
import struct
import sys

PR_SET_NO_NEW_PRIVS = 38
PR_SET_SECCOMP = 22
SECCOMP_MODE_FILTER = 2
SECCOMP_RET_ALLOW = 0x7FFF0000
SECCOMP_RET_ERRNO = 0x00050000
EPERM = 1

# The machines this runs on: the audit architecture and the number of socket().
ARCHES = {
    "x86_64": (0xC000003E, 41),
    "aarch64": (0xC00000B7, 198),
}

# Classic BPF opcodes.
LD_W_ABS = 0x20
JEQ_K = 0x15
AND_K = 0x54
RET_K = 0x06

# Offsets in struct seccomp_data: nr, arch, then the arguments as 64-bit words (the low
# half first on these little-endian machines).
NR, ARCH, ARG0, ARG1, ARG2 = 0, 4, 16, 24, 32
AF_INET, AF_INET6 = 2, 10
SOCK_DGRAM, SOCK_RAW, SOCK_TYPE_MASK = 2, 3, 0xF
ICMP, ICMPV6 = 1, 58


def program(arch, socket_nr):
    # (code, jump if true, jump if false, k); jumps count the instructions skipped.
    allow, deny = "allow", "deny"
    rows = [
        (LD_W_ABS, 0, 0, ARCH),
        (JEQ_K, 0, allow, arch),
        (LD_W_ABS, 0, 0, NR),
        (JEQ_K, 0, allow, socket_nr),
        (LD_W_ABS, 0, 0, ARG0),
        (JEQ_K, 1, 0, AF_INET),
        (JEQ_K, 0, allow, AF_INET6),
        (LD_W_ABS, 0, 0, ARG1),
        (AND_K, 0, 0, SOCK_TYPE_MASK),
        (JEQ_K, deny, 0, SOCK_RAW),
        (JEQ_K, 0, allow, SOCK_DGRAM),
        (LD_W_ABS, 0, 0, ARG2),
        (JEQ_K, deny, 0, ICMP),
        (JEQ_K, deny, allow, ICMPV6),
        ("allow",),
        ("deny",),
    ]
    labels = {row[0]: i for i, row in enumerate(rows) if len(row) == 1}
    code = b""
    for i, row in enumerate(rows):
        if row[0] == "allow":
            code += struct.pack("HBBI", RET_K, 0, 0, SECCOMP_RET_ALLOW)
        elif row[0] == "deny":
            code += struct.pack("HBBI", RET_K, 0, 0, SECCOMP_RET_ERRNO | EPERM)
        else:
            op, jt, jf, k = row
            jt = labels[jt] - i - 1 if isinstance(jt, str) else jt
            jf = labels[jf] - i - 1 if isinstance(jf, str) else jf
            code += struct.pack("HBBI", op, jt, jf, k)
    return code, len(rows)


def main():
    if len(sys.argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    machine = platform.machine()
    if machine not in ARCHES:
        sys.stderr.write("refuse-icmp-sockets: no filter for %s\n" % machine)
        return 77
    code, count = program(*ARCHES[machine])
    filter_bytes = ctypes.create_string_buffer(code, len(code))

    class SockFprog(ctypes.Structure):
        _fields_ = [("len", ctypes.c_ushort), ("filter", ctypes.c_void_p)]

    fprog = SockFprog(count, ctypes.cast(filter_bytes, ctypes.c_void_p))
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl.argtypes = [ctypes.c_int, ctypes.c_ulong, ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
    if libc.prctl(PR_SET_NO_NEW_PRIVS, 1, None, 0, 0) != 0:
        sys.stderr.write("refuse-icmp-sockets: no_new_privs: %s\n" % os.strerror(ctypes.get_errno()))
        return 77
    if libc.prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, ctypes.addressof(fprog), 0, 0) != 0:
        sys.stderr.write("refuse-icmp-sockets: seccomp: %s\n" % os.strerror(ctypes.get_errno()))
        return 77
    os.execvp(sys.argv[1], sys.argv[1:])


if __name__ == "__main__":
    sys.exit(main())
