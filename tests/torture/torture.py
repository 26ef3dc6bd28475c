#!/usr/bin/env python3
"""Hunts for faults in the tavix tool by itself.

Runs the real `tavix` binary many times. Each run is drawn at random from one
integer seed: the command, the input (records written by `tavix encode` from
generated JSON, mutations of them, sizes across the 64 KiB boundaries, huge
items, deep nesting, byte order marks, control and zero bytes, invalid UTF-8),
the channel it is read through (a file, a pipe written in random pieces with
pauses, a FIFO, /dev/fd/N, a closed standard input), the target of
`encode -o` (standard output, a new name, a file, a symlink, /dev/stdout,
/dev/fd/N, /proc/self/fd/N, a FIFO, a terminal, a directory, '', a name of up
to 255 bytes, /dev/full) and a fault (a full file system, `ulimit -f`,
`ulimit -v`, a signal at a random moment, SIGKILL included).

After each run it checks what must hold whatever the run was, not an expected
output:
  - exit 0: the output is whole, where it was named and nowhere else, and
    decodes or encodes back byte for byte (and, for JSON it generated, equals
    the capture this driver's own encoder writes);
  - any other exit: exactly one line on standard error, escaped, every file
    byte-identical to before, no new file (a temporary one left by SIGKILL is
    a finding only where the file system offers O_TMPFILE);
  - `encode -o` to a name: the shell's `cat capture > T` on a twin of the
    target decides whether it may be written, and what owner, group, mode,
    ACLs and user attributes the file has afterwards (as root, with
    fs.protected_symlinks and fs.protected_regular set for the run);
  - no abort or crash (a status of 128 or more, a death by a signal the driver
    did not send, "terminate called", a sanitizer report), and neither the CPU
    time nor the peak RSS of a run passes a bound in proportion to its input.

Python 3 standard library, and setfacl, getfacl and chattr to set up
targets. scripts/torture builds the tool and runs this;
`torture.py --help` gives the options.
"""

import argparse
import base64
import ctypes
import ctypes.util
import errno
import fcntl
import hashlib
import json
import multiprocessing
import os
import marshal
import pwd
import random
import re
import select
import shutil
import signal
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import traceback

PATH_BYTES = 320  # a TavPath in memory, its strings' representations included
KIB = 1024
MIB = 1024 * 1024
BOUNDARY = 64 * KIB  # the tool's read size and output buffer

# ---------------------------------------------------------------------------
# Byte recipes: an input or an expected output as parts, so that a string of
# 48 MB or a sparse file of 4 GiB costs the driver no memory.
#   ("b", bytes)            the bytes
#   ("fill", unit, count)   unit repeated count times
#   ("hole", count)         count zero bytes, a hole in a file


class Recipe:
    def __init__(self, parts=None):
        self.parts = []
        self.size = 0
        for part in parts or []:
            self._append(part)

    def _append(self, part):
        kind = part[0]
        if kind == "b":
            if not part[1]:
                return
            # bytes gather in one growing buffer, not in copies of it
            if self.parts and self.parts[-1][0] == "b" and isinstance(self.parts[-1][1], bytearray):
                self.parts[-1][1].extend(part[1])
            else:
                self.parts.append(("b", bytearray(part[1])))
            self.size += len(part[1])
        elif kind == "fill":
            if part[2] <= 0 or not part[1]:
                return
            if len(part[1]) * part[2] <= 4096:
                self._append(("b", part[1] * part[2]))
                return
            self.parts.append(("fill", bytes(part[1]), part[2]))
            self.size += len(part[1]) * part[2]
        elif kind == "hole":
            if part[1] > 0:
                self.parts.append(("hole", part[1]))
                self.size += part[1]
        return self

    def add(self, data):
        self._append(("b", data))
        return self

    def fill(self, unit, count):
        self._append(("fill", unit, count))
        return self

    def hole(self, count):
        self._append(("hole", count))
        return self

    def extend(self, other):
        for part in other.parts:
            self._append(part)
        return self

    def has_hole(self):
        return any(p[0] == "hole" for p in self.parts)

    def chunks(self, size=MIB):
        for part in self.parts:
            if part[0] == "b":
                yield bytes(part[1])
            elif part[0] == "fill":
                unit, count = part[1], part[2]
                per = max(1, size // len(unit))
                block = unit * per
                while count > 0:
                    n = min(per, count)
                    yield block if n == per else unit * n
                    count -= n
            else:
                left = part[1]
                zeros = bytes(min(size, left))
                while left > 0:
                    n = min(len(zeros), left)
                    yield zeros if n == len(zeros) else bytes(n)
                    left -= n

    def bytes(self):
        assert self.size <= 64 * MIB
        return b"".join(self.chunks())

    def digest(self):
        h = hashlib.sha256()
        for c in self.chunks():
            h.update(c)
        return self.size, h.hexdigest()

    def write(self, path):
        with open(path, "wb") as f:
            for part in self.parts:
                if part[0] == "hole":
                    f.seek(part[1], os.SEEK_CUR)
                else:
                    for c in Recipe([part]).chunks():
                        f.write(c)
            f.truncate()

    def to_json(self):
        out = []
        for p in self.parts:
            if p[0] == "b":
                out.append(["b", base64.b64encode(p[1]).decode()])
            elif p[0] == "fill":
                out.append(["fill", base64.b64encode(p[1]).decode(), p[2]])
            else:
                out.append(["hole", p[1]])
        return out

    @staticmethod
    def from_json(parts):
        r = Recipe()
        for p in parts:
            if p[0] == "b":
                r.add(base64.b64decode(p[1]))
            elif p[0] == "fill":
                r.fill(base64.b64decode(p[1]), p[2])
            else:
                r.hole(p[1])
        return r


def file_digest(path):
    h = hashlib.sha256()
    size = 0
    with open(path, "rb") as f:
        while True:
            c = f.read(MIB)
            if not c:
                break
            size += len(c)
            h.update(c)
    return size, h.hexdigest()


# ---------------------------------------------------------------------------
# Records: drawn at random, written as JSON and as their wire form by this
# driver's own encoder (an oracle independent of the tool).


class Run:
    """A string of `count` copies of `unit`: a huge string, cheaply."""

    def __init__(self, unit, count):
        self.unit = unit
        self.count = count


U32 = (0, 0xFFFFFFFF)
I32 = (-0x80000000, 0x7FFFFFFF)
I16 = (-0x8000, 0x7FFF)

PATH_FIELDS = [("name", "s"), ("systemGroup", "s"), ("type", I32), ("link", I32),
               ("closureType", I32), ("memberID", U32)]


def rand_int(rng, bounds):
    lo, hi = bounds
    r = rng.random()
    if r < 0.15:
        return rng.choice([lo, hi, 0, -1 if lo < 0 else 1, lo + 1, hi - 1])
    if r < 0.5:
        return rng.randint(max(lo, -20), min(hi, 50))
    if r < 0.6 and bounds == I32:
        return rng.choice([10, 11, 12])
    return rng.randint(lo, hi)


ALPHABETS = [
    "abcdefghijklmnopqrstuvwxyz",
    "ABCXYZ0123456789 .-_",
    "\"\\/'`{}[]:,",
    "".join(chr(c) for c in range(0, 32)) + "\x7f",
    "".join(chr(c) for c in range(0x80, 0xA0)),
    "éüßñøÅ€ĀŽ",
    "漢字かなカナ한국어",
    "\U0001F600\U0001F9E1\U00010348",
    "\ufeff\u2028\u2029\ufffd\u200b",
]


def rand_text(rng, n):
    pools = rng.sample(ALPHABETS, rng.randint(1, 3))
    pool = "".join(pools)
    return "".join(rng.choices(pool, k=n)).encode("utf-8")


def rand_bytes_invalid(rng, n):
    out = bytearray(rand_text(rng, max(0, n - 1)))
    pos = rng.randint(0, len(out))
    bad = rng.choice([b"\xff", b"\xc3", b"\xed\xa0\x80", b"\xc0\xaf", b"\xe2\x82", b"\x80",
                      b"\xf5\x80\x80\x80"])
    out[pos:pos] = bad
    return bytes(out)


def rand_string(rng, big=False):
    r = rng.random()
    if r < 0.08:
        return None
    if r < 0.14:
        return b""
    if big and r < 0.3:
        unit = rng.choice([b"a", b"x", b"\x01", b"\\", b'"', "é".encode(), b"\x00", b"\xff"])
        return Run(unit, rng.randint(60 * KIB, 300 * KIB))
    n = rng.choice([1, 2, 3, 5, 8, 13, 30, 100]) if rng.random() < 0.9 else rng.randint(0, 2000)
    if rng.random() < 0.12:
        return rand_bytes_invalid(rng, n)
    s = rand_text(rng, n)
    return s[: max(n, 1) * 4]


class Oid(bytes):
    """16 bytes of an identifier: 32 hexadecimal digits in the JSON."""


def rand_oid(rng):
    r = rng.random()
    if r < 0.2:
        return Oid(bytes(16))
    if r < 0.3:
        return Oid(b"\xff" * 16)
    return Oid(rng.getrandbits(128).to_bytes(16, "little"))


def rand_path(rng, big=False):
    p = {}
    for name, kind in PATH_FIELDS:
        p[name] = rand_string(rng, big) if kind == "s" else rand_int(rng, kind)
    return p


def rand_record(rng, npaths=None, big=False):
    if npaths is None:
        npaths = rng.choice([0, 0, 1, 1, 2, 3, 5]) if rng.random() < 0.9 else rng.randint(0, 60)
    return {
        "resolutionData": {
            "qType": rand_int(rng, U32),
            "paths": [rand_path(rng, big) for _ in range(npaths)],
            "repeat": 1,  # the path list is `paths` this many times over
            "lowerLevel": rand_int(rng, I16),
            "upperLevel": rand_int(rng, I16),
            "lowerLevelMember": rand_int(rng, U32),
            "upperLevelMember": rand_int(rng, U32),
        },
        "activityKey": {
            "fullName": rand_string(rng, big),
            "atid": {"oid": rand_oid(rng), "number": rand_int(rng, I32)},
            "block": rand_int(rng, I32),
            "biid": {"oid1": rand_oid(rng), "oid2": rand_oid(rng)},
            "kind": rand_int(rng, I32),
        },
    }


# --- the wire form


def w_num(out, v):
    out.add(b"N" + struct.pack("<I", v & 0xFFFFFFFF))


def w_str(out, s):
    if s is None:
        out.add(b"Z")
    elif isinstance(s, Run):
        out.add(b"S" + struct.pack("<I", len(s.unit) * s.count))
        out.fill(s.unit, s.count)
    else:
        out.add(b"S" + struct.pack("<I", len(s)) + s)


def w_block(out, data):
    out.add(b"B" + struct.pack("<I", len(data)) + data)


def w_path(out, p):
    w_str(out, p["name"])
    w_str(out, p["systemGroup"])
    for f in ("type", "link", "closureType", "memberID"):
        w_num(out, p[f])


def wire_record(rec, out):
    rd, ak = rec["resolutionData"], rec["activityKey"]
    w_num(out, rd["qType"])
    w_num(out, len(rd["paths"]) * rd["repeat"])
    if rd["repeat"] == 1:
        for p in rd["paths"]:
            w_path(out, p)
    else:
        unit = Recipe()
        for p in rd["paths"]:
            w_path(unit, p)
        out.fill(unit.bytes(), rd["repeat"])
    for f in ("lowerLevel", "upperLevel", "lowerLevelMember", "upperLevelMember"):
        w_num(out, rd[f])
    w_str(out, ak["fullName"])
    w_block(out, ak["atid"]["oid"])
    w_num(out, ak["atid"]["number"])
    w_num(out, ak["block"])
    w_block(out, ak["biid"]["oid1"])
    w_block(out, ak["biid"]["oid2"])
    w_num(out, ak["kind"])


def wire(records):
    out = Recipe()
    for r in records:
        wire_record(r, out)
    return out


# --- the JSON form, as tokens between separators (whitespace), so that
# whitespace can be added where it keeps the text valid.


def valid_utf8(b):
    try:
        b.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


SHORT_ESCAPES = {'"': '\\"', "\\": "\\\\", "\b": "\\b", "\f": "\\f", "\n": "\\n", "\r": "\\r", "\t": "\\t"}


PLAIN = re.compile(r'[ !#-.0-\[\]-~]*\Z')  # printable ASCII but for '"', '/' and '\\'


def j_escape(text, rng, style):
    if PLAIN.match(text):
        return text.encode()
    out = []
    for ch in text:
        c = ord(ch)
        if ch in '"\\':
            out.append(SHORT_ESCAPES[ch])
        elif ch in SHORT_ESCAPES and rng.random() < 0.7:
            out.append(SHORT_ESCAPES[ch])
        elif c < 0x20:
            out.append("\\u%04x" % c if rng.random() < 0.5 else "\\u%04X" % c)
        elif ch == "/" and rng.random() < 0.3:
            out.append("\\/")
        elif c >= 0x7F and rng.random() < style:
            if c > 0xFFFF:
                c -= 0x10000
                out.append("\\u%04x\\u%04x" % (0xD800 + (c >> 10), 0xDC00 + (c & 0x3FF)))
            else:
                out.append("\\u%04x" % c)
        else:
            out.append(ch)
    return "".join(out).encode("utf-8")


def j_string_tokens(s, rng, style):
    """Tokens of a string value: bytes, or ("run", prefix, unit, count, suffix)."""
    if s is None:
        return [b"null"]
    if isinstance(s, Run):
        if valid_utf8(s.unit) and rng.random() < 0.8:
            return [("run", b'"', j_escape(s.unit.decode(), random.Random(0), 0.0), s.count, b'"')]
        return [b"{", b'"hex"', b":", ("run", b'"', s.unit.hex().encode(), s.count, b'"'), b"}"]
    if valid_utf8(s) and rng.random() < 0.85:
        return [b'"' + j_escape(s.decode("utf-8"), rng, style) + b'"']
    h = s.hex()
    if rng.random() < 0.2:
        h = h.upper()
    return [b"{", b'"hex"', b":", b'"' + h.encode() + b'"', b"}"]


def j_tokens(value, rng, style, out):
    if isinstance(value, dict):
        out.append(b"{")
        items = [(k, v) for k, v in value.items() if k != "repeat"]
        for i, (k, v) in enumerate(items):
            if i:
                out.append(b",")
            out.append(b'"' + k.encode() + b'"')
            out.append(b":")
            if k == "paths":
                j_paths(v, value["repeat"], rng, style, out)
            else:
                j_tokens(v, rng, style, out)
        out.append(b"}")
    elif isinstance(value, bool):
        raise TypeError
    elif isinstance(value, int):
        out.append(str(value).encode())
    elif isinstance(value, Oid):
        out.append(b'"' + value.hex().encode() + b'"')
    else:
        out.extend(j_string_tokens(value, rng, style))


def j_paths(paths, repeat, rng, style, out):
    out.append(b"[")
    if repeat == 1:
        for i, p in enumerate(paths):
            if i:
                out.append(b",")
            j_tokens(p, rng, style, out)
    else:
        unit = []
        for p in paths:
            j_tokens(p, rng, style, unit)
            unit.append(b",")
        text = b"".join(t for t in unit)
        # the repeated unit ends in ","; the last copy's comma is dropped by
        # writing one copy fewer and the last copy without it
        out.append(("run", b"", text, repeat - 1, b""))
        out.append(text[:-1])
    out.append(b"]")


def record_tokens(rec, rng, style):
    out = []
    j_tokens(rec, rng, style, out)
    return out


class JsonText:
    """Tokens and the separators before each, and how they join."""

    def __init__(self):
        self.tokens = []  # bytes or run tuples
        self.seps = []  # the separator before each token (bytes)
        self.tail = b""

    def append(self, token, sep=b""):
        self.tokens.append(token)
        self.seps.append(sep)

    def recipe(self):
        r = Recipe()
        pending = []
        for sep, tok in zip(self.seps, self.tokens):
            pending.append(sep)
            if isinstance(tok, tuple):
                pending.append(tok[1])
                r.add(b"".join(pending))
                pending = []
                r.fill(tok[2], tok[3])
                pending.append(tok[4])
            else:
                pending.append(tok)
        pending.append(self.tail)
        r.add(b"".join(pending))
        return r

    def token_ends(self):
        pos, ends = 0, []
        for sep, tok in zip(self.seps, self.tokens):
            pos += len(sep)
            pos += len(tok[1]) + len(tok[2]) * tok[3] + len(tok[4]) if isinstance(tok, tuple) else len(tok)
            ends.append(pos)
        return ends


WS_ALL = [b" ", b"\t", b"\n", b"\r\n", b"  ", b"\n    "]
WS_LINE = [b" ", b"\t", b"   "]


def render_json(records, rng, form):
    """The records as JSON text: form is "object" (one record), "array" or "lines"."""
    style = rng.random()
    spacing = rng.random() < 0.3
    text = JsonText()

    def sep(line_form):
        if not spacing or rng.random() < 0.5:
            return b""
        return rng.choice(WS_LINE if line_form else WS_ALL)

    if form == "array":
        text.append(b"[", sep(False))
        for i, rec in enumerate(records):
            if i:
                text.append(b",", sep(False))
            for tok in record_tokens(rec, rng, style):
                text.append(tok, sep(False))
        text.append(b"]", sep(False))
        text.tail = rng.choice([b"", b"\n", b"\n", b" \n"])
    else:
        eol = rng.choice([b"\n", b"\n", b"\n", b"\r\n"])
        for i, rec in enumerate(records):
            toks = record_tokens(rec, rng, style)
            for k, tok in enumerate(toks):
                s = sep(True)
                if k == 0 and i:
                    s = eol + s
                text.append(tok, s)
        text.tail = eol if rng.random() < 0.85 else b""
    return text


# ---------------------------------------------------------------------------
# Scenarios


SIGNALS_CATCHABLE = ["SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT", "SIGPIPE", "SIGALRM", "SIGUSR1",
                     "SIGUSR2", "SIGXCPU", "SIGXFSZ", "SIGVTALRM", "SIGPROF", "SIGSEGV", "SIGABRT",
                     "SIGBUS", "SIGTRAP", "SIGSYS", "SIGPWR", "SIGSTKFLT", "SIGFPE", "SIGILL"]
# Signals whose default is to do nothing: the run must go on as if none came.
SIGNALS_HARMLESS = ["SIGWINCH", "SIGCHLD", "SIGURG", "SIGCONT"]
# Signals a sanitizer runtime takes for itself.
SIGNALS_SANITIZER = {"SIGSEGV", "SIGBUS", "SIGFPE", "SIGILL", "SIGTRAP"}

TARGETS_VALID = ["stdout", "dash", "new", "existing", "symlink", "dangling", "dev-stdout",
                 "dev-fd-pipe", "dev-fd-file", "proc-fd", "fifo", "long-name", "weird-name",
                 "relative-symlink", "subdir-new", "dev-fd-socket", "unix-socket", "hardlink"]
TARGETS_REFUSED = ["directory", "empty", "slash", "dev-full", "pty-stdout", "pty-fd", "pty-name",
                   "missing-dir", "symlink-loop"]
# The targets that are names in the file system, which encode -o replaces,
# creates or refuses: each such run is also done by the shell, `cat capture >
# T` on a twin of the target, which decides what is allowed and what the
# file's owner, group, mode, ACLs and user attributes are afterwards. The rest
# (descriptors, FIFOs, sockets, terminals, devices) are written in place.
TARGETS_NAMED = ["new", "existing", "symlink", "dangling", "long-name", "weird-name", "relative-symlink",
                 "subdir-new", "hardlink", "directory", "empty", "slash", "missing-dir", "symlink-loop"]
# The targets whose file the run may leave with other attributes than before.
TARGETS_LINKED = ("symlink", "relative-symlink", "dangling")
# The directory that holds the target in a run with the shell as its oracle.
DIR_KINDS = ["plain", "sticky", "default-acl", "setgid", "append-only", "immutable"]
# Where a directory's names cannot be removed or replaced, the tool, which
# replaces a file by renaming a new one over it, may refuse where the shell's
# `>` writes the old file in place.
DIR_KINDS_FIXED = ("append-only", "immutable")


# Attacks that find a fault not yet fixed are switched off here, each naming
# its finding in tests/torture/open, so that CI stays green on what is fixed.
#
# TAVK_TRACE values that the kernel does not understand, with control bytes
# in them: its warning must echo them escaped, on one line.
TRACE_SETTINGS_ATTACK = True


# Strings of megabytes of zero bytes, which the text form shows past each zero.
ZERO_STRING_ATTACK = True
# Runs of more than 64 KiB of whitespace in JSON (padding before a token, up
# to 12 MB of spaces before the text). They once made a JSON error take memory
# out of proportion (the JSON library's "last read" text held the whole run);
# the kept case f17-json-error-after-long-blanks replays that run.
LONG_WHITESPACE_ATTACK = True
# encode -o to a name among other users' files, ACLs, attributes, sticky,
# default-ACL, set-group-ID, append-only and immutable directories and
# umasks, against the shell's `>`; the kept cases perm-* replay what it found.
PERMISSIONS_ATTACK = True
WHITESPACE_RUN = None if LONG_WHITESPACE_ATTACK else 64 * KIB


class Scenario(dict):
    """A run, wholly described: JSON-serialisable, so a failing run can be kept."""


def draw(seed, opts):
    rng = random.Random(seed)
    sc = Scenario(seed=seed, version=1)
    r = rng.random()
    if r < 0.45:
        sc["command"] = "encode"
    elif r < 0.65:
        sc["command"] = "decode"
    elif r < 0.78:
        sc["command"] = "decode-json"
    elif r < 0.86:
        sc["command"] = "decode-raw"
    else:
        sc["command"] = "items"
    draw_input(sc, rng, opts)
    draw_channel(sc, rng)
    draw_target(sc, rng, opts)
    draw_fault(sc, rng, opts)
    draw_perm(sc, rng, opts)
    sc["env_trace"] = None
    if rng.random() < 0.02 and TRACE_SETTINGS_ATTACK:
        sc["env_trace"] = rng.choice(["bogus", "level=\x1b[31m", "on,level=x\nnext", "off,\x07",
                                      "on,level=3,categories=0,components=0", "level=\xc2\x9b2J"])
    return sc


def size_class(rng):
    r = rng.random()
    if r < 0.72:
        return "small"
    if r < 0.92:
        return "boundary"
    if r < 0.996:
        return "large"
    return "huge"


def repeated_path_record(rng, npaths, low, high):
    """A record of many paths: `npaths` short paths repeated, at most 40 MiB."""
    rec = rand_record(rng, npaths=npaths)
    for p in rec["resolutionData"]["paths"]:
        for k in ("name", "systemGroup"):
            if p[k] is not None and not isinstance(p[k], Run):
                p[k] = p[k][:rng.randint(0, 24)]
    unit = wire([rec]).size  # bounds the unit's JSON and wire size well enough
    rec["resolutionData"]["repeat"] = min(rng.randint(low, high), max(2, 40 * MIB // (unit * 6)))
    return rec


def draw_records(rng, cls):
    if cls == "small":
        n = rng.choice([1, 1, 1, 2, 3]) if rng.random() < 0.85 else rng.randint(0, 40)
        return [rand_record(rng) for _ in range(n)]
    if cls == "boundary":
        n = rng.randint(1, 4)
        recs = [rand_record(rng, big=rng.random() < 0.5) for _ in range(n)]
        return recs
    if cls == "large":
        r = rng.random()
        if r < 0.4:  # many paths
            rec = repeated_path_record(rng, rng.randint(1, 4), 2000, 60000)
            return [rand_record(rng) for _ in range(rng.randint(0, 3))] + [rec]
        if r < 0.7:  # a long string
            rec = rand_record(rng)
            units = [b"a", b"\x01", "é".encode(), b"\xfe", b"\\"] + ([b"\x00"] if ZERO_STRING_ATTACK else [])
            unit = rng.choice(units)
            s = Run(unit, rng.randint(MIB // len(unit), 6 * MIB // len(unit)))
            field = rng.choice(["fullName", "name"])
            if field == "name" and rec["resolutionData"]["paths"]:
                rec["resolutionData"]["paths"][0]["name"] = s
            else:
                rec["activityKey"]["fullName"] = s
            return [rand_record(rng) for _ in range(rng.randint(0, 3))] + [rec]
        return [rand_record(rng, npaths=rng.choice([0, 1, 2])) for _ in range(rng.randint(200, 1500))]
    # huge
    rec = rand_record(rng, npaths=1)
    if rng.random() < 0.5:
        rec = repeated_path_record(rng, 1, 150000, 500000)
    else:
        rec["activityKey"]["fullName"] = Run(rng.choice([b"a", b"z"]), rng.randint(16 * MIB, 48 * MIB))
    return [rand_record(rng) for _ in range(rng.randint(0, 3))] + [rec]


def draw_input(sc, rng, opts):
    cls = size_class(rng)
    sc["size_class"] = cls
    records = draw_records(rng, cls)
    last = records[-1] if records else None
    big = last is not None and (
        last["resolutionData"]["repeat"] > 1 or isinstance(last["activityKey"]["fullName"], Run)
        or any(isinstance(p["name"], Run) for p in last["resolutionData"]["paths"]))
    # the records before a big last one, which a failure to find memory for
    # the big one must not lose
    sc["before_big"] = len(records) - 1 if big and cls in ("large", "huge") else None
    # twins: two records alike but for the bytes after a zero byte, which the
    # text form must still tell apart
    if cls == "small" and rng.random() < 0.1 and records:
        import copy
        twin = copy.deepcopy(records[0])
        records[0]["activityKey"]["fullName"] = b"admin\x00; rm -rf /"
        twin["activityKey"]["fullName"] = b"admin\x00; echo"
        records.append(twin)
    sc["records"] = len(records)
    sc["paths"] = sum(len(r["resolutionData"]["paths"]) * r["resolutionData"]["repeat"] for r in records)
    valid = True
    muts = []
    if sc["command"] == "encode":
        form = "array" if rng.random() < 0.4 else "lines"
        if len(records) == 1 and rng.random() < 0.5:
            form = "object"
        if not records:
            form = "array" if rng.random() < 0.5 else "lines"
        text = render_json(records, rng, form)
        sc["json_form"] = form
        recipe = None
        if cls == "boundary":
            align_json(text, rng, form)
        r = rng.random()
        if r < 0.12:
            bom = BOMS[0] if rng.random() < 0.7 else rng.choice(BOMS)
            recipe = add_bom(text.recipe(), rng, form, muts, bom)
            valid = False
            if muts == ["bom-start"] and text.recipe().size <= MIB:
                # the same records in the other forms, behind the same mark:
                # each must be taken, or each refused
                forms = ["array", "lines"] + (["object"] if len(records) == 1 else [])
                sc["bom_alternatives"] = [
                    Recipe().add(bom).extend(render_json(records, rng, f).recipe()).to_json()
                    for f in forms if f != form]
        elif r < 0.17:
            recipe = deep_nesting(rng, muts)
            valid = False
        elif r < 0.22:
            recipe = huge_json_item(rng, muts)
            valid = False
        elif r < 0.27:
            recipe = boundary_token(rng, muts)
            valid = False
        if recipe is None:
            recipe = text.recipe()
            if rng.random() < 0.35 and recipe.size <= 4 * MIB:
                recipe = mutate_json(recipe, rng, muts)
                if muts:
                    valid = False
                if cls == "boundary" and rng.random() < 0.5:
                    recipe = pad_to_boundary(recipe, rng, muts)
        if valid:
            sc["expect_capture"] = list(wire(records).digest())
        sc["input_kind"] = "json"
    else:
        capture = wire(records)
        if cls == "boundary":
            capture = align_capture(records, rng)
        sc["made_by"] = "driver"
        if rng.random() < 0.5 and capture.size <= 8 * MIB:
            # made by the tool from JSON the driver writes: the same bytes
            # (checked against the driver's encoder when the run is executed)
            sc["made_by"] = "tavix"
            sc["source_json"] = render_json(records, rng, "lines").recipe().to_json()
        recipe = capture
        r = rng.random()
        if r < 0.40 and capture.size <= 8 * MIB:
            recipe = mutate_capture(capture, rng, muts)
            valid = not muts
        elif r < 0.45:
            recipe = huge_capture_item(capture, rng, muts, opts)
            valid = False
        sc["input_kind"] = "capture"
        sc["expect_input"] = list(capture.digest()) if valid else None
    sc["valid"] = valid
    sc["mutations"] = muts
    sc["input"] = recipe.to_json()
    sc["input_size"] = recipe.size


def align_json(text, rng, form):
    """Whitespace before a token, so that the token (or the text) ends at a
    64 KiB boundary, give or take a few bytes."""
    ends = text.token_ends()
    if not ends:
        return
    total = ends[-1]
    k = max(1, (total + BOUNDARY // 2) // BOUNDARY) + rng.randint(0, 1)
    goal = k * BOUNDARY + rng.randint(-3, 3)
    i = rng.randrange(len(ends))
    if ends[i] >= goal:
        i = len(ends) - 1
    pad = goal - ends[i]
    if pad <= 0 or WHITESPACE_RUN is not None and pad > WHITESPACE_RUN:
        return
    j = rng.randint(0, i)
    line_form = form != "array"
    text.seps[j] = text.seps[j] + (b" " if line_form or rng.random() < 0.7 else b"\n") * pad


def pad_to_boundary(recipe, rng, muts):
    data = recipe.bytes()
    pos = rng.randint(0, len(data))
    goal = (pos // BOUNDARY + 1) * BOUNDARY + rng.randint(-2, 2)
    pad = max(0, goal - pos)
    muts.append("spaces:%d@%d" % (pad, pos))
    return Recipe().add(data[:pos] + b" " * pad + data[pos:])


def align_capture(records, rng):
    """Pads one string so that the capture, or the record, ends at a 64 KiB
    boundary, give or take a few bytes."""
    cap = wire(records)
    goal = max(1, (cap.size + BOUNDARY // 2) // BOUNDARY) * BOUNDARY + rng.randint(-6, 6)
    rec = records[-1]
    ak = rec["activityKey"]
    cur = ak["fullName"]
    if isinstance(cur, Run):
        cur_len = len(cur.unit) * cur.count
    else:
        cur_len = len(cur) if cur is not None else -4  # "Z" is one byte, "S"+len five
    delta = goal - cap.size
    new_len = cur_len + delta
    if new_len < 0:
        goal += BOUNDARY
        new_len += BOUNDARY
    ak["fullName"] = Run(rng.choice([b"q", b"\x1b", b"\x00"]), new_len) if new_len > 0 else b""
    return wire(records)


BOMS = [b"\xef\xbb\xbf", b"\xef\xbb", b"\xff\xfe", b"\xfe\xff", b"\xef\xbb\xbf\xef\xbb\xbf"]


def add_bom(recipe, rng, form, muts, bom):
    data = recipe.bytes() if recipe.size <= 8 * MIB else None
    if data is None:
        return recipe
    r = rng.random()
    if r < 0.5 or form != "lines":
        muts.append("bom-start")
        return Recipe().add(bom + data)
    lines = data.split(b"\n")
    if r < 0.8:
        muts.append("bom-every-line")
        out = b"\n".join(bom + ln if ln else ln for ln in lines)
    else:
        muts.append("bom-mid")
        i = rng.randrange(len(lines))
        lines[i] = bom + lines[i]
        out = b"\n".join(lines)
    return Recipe().add(out)


def deep_nesting(rng, muts):
    depth = rng.choice([100, 1000, 5000, 20000, 100000, 1000000])
    muts.append("nesting:%d" % depth)
    r = rng.random()
    out = Recipe()
    if r < 0.3:
        out.fill(b"[", depth).fill(b"]", depth)
    elif r < 0.5:
        out.fill(b"[", depth)
    elif r < 0.7:
        out.add(b'{"resolutionData":').fill(b'{"a":', depth).add(b"1").fill(b"}", depth).add(b"}")
    elif r < 0.85:
        out.add(b'{"resolutionData":{"qType":1,"paths":[{"name":')
        out.fill(b"[", depth).fill(b"]", depth).add(b"}]}}")
    else:
        out.fill(b'[{"x":', depth)
    out.add(b"\n")
    return out


def huge_json_item(rng, muts):
    n = rng.choice([70 * KIB, 1 * MIB, 4 * MIB, 12 * MIB])
    r = rng.random()
    out = Recipe()
    if r < 0.25:
        muts.append("huge-number:%d" % n)
        out.add(b'{"resolutionData":{"qType":').fill(b"1", n).add(b"}}\n")
    elif r < 0.4:
        muts.append("huge-fraction:%d" % n)
        out.add(b'{"resolutionData":{"qType":1.').fill(b"0", n).add(b"}}\n")
    elif r < 0.55:
        muts.append("huge-key:%d" % n)
        out.add(b'{"').fill(b"k", n).add(b'":1}\n')
    elif r < 0.7:
        n = n if WHITESPACE_RUN is None else min(n, WHITESPACE_RUN)
        muts.append("huge-space:%d" % n)
        out.fill(b" ", n).add(b"{").fill(b"\n", 3).add(b"1 }")
    elif r < 0.85:
        muts.append("huge-escapes:%d" % n)
        out.add(b'{"resolutionData":{"qType":1,"paths":[{"name":"').fill(b"\\u0000", n // 6).add(b'"')
    else:
        muts.append("huge-string-unclosed:%d" % n)
        out.add(b'{"resolutionData":{"qType":26,"paths":[').fill(b" ", n).add(b"{\n")
    return out


def boundary_token(rng, muts):
    """A token that starts or ends at a 64 KiB boundary, give or take two bytes, after
    an object's opening and spaces: where a reader's piece of text ends."""
    tok = rng.choice([b"1 }", b"1 }", b"1e999 }", b"0123 }", b'"key" 1 }', b"1", b"-", b'"k', b"tru", b"}",
                      b"1.", b'"\\u00', b"\xef\xbb\xbf", b"\x00", b"\xc3"])
    k = rng.choice([1, 1, 1, 2, 3])
    # the token starts within two bytes of the boundary, or ends at it
    spaces = k * BOUNDARY - 1 + rng.choice([-2, -1, -1, 0, 1]) - (len(tok) if rng.random() < 0.3 else 0)
    muts.append("boundary-token:%s@%d" % (tok.hex(), k))
    out = Recipe().add(b"{").fill(rng.choice([b" ", b"\n", b"\t"]), spaces).add(tok)
    out.add(rng.choice([b"\n", b"", b" ", b"\n{}\n"]))
    return out


JSON_INSERTS = [b"{", b"}", b"[", b"]", b",", b":", b'"', b"\\", b"\x00", b"\x01", b"\x1b[31m", b"\x7f",
                b"\xc2\x80", b"\xc2\x9b", b"\xff", b"\xc3", b"\xef\xbb\xbf", b"1e999", b"0123", b"-0",
                b"4294967296", b"-2147483649", b"1.5", b"1e2", b"true", b"null", b'"hex"', b"\\u0000",
                b"\\ud800", b"\\udc00", b"\n", b"\r", b" ", b"NaN", b"Infinity", b"\t", b"/*x*/"]


def mutate_json(recipe, rng, muts):
    data = bytearray(recipe.bytes())
    for _ in range(rng.choice([1, 1, 1, 2, 3])):
        r = rng.random()
        n = len(data)
        pos = rng.randint(0, n)
        if r < 0.2 and n:
            k = rng.randint(1, 3)
            del data[pos:pos + k]
            muts.append("del:%d+%d" % (pos, k))
        elif r < 0.5:
            ins = rng.choice(JSON_INSERTS)
            data[pos:pos] = ins
            muts.append("ins:%d:%s" % (pos, ins.hex()))
        elif r < 0.6 and n:
            muts.append("truncate:%d" % pos)
            del data[pos:]
        elif r < 0.7:
            g = rng.choice([b"x", b"{}", b"[]", b"\x00", b"1", b"\n\n{", b"\xef\xbb\xbf{}"])
            data += g
            muts.append("append:%s" % g.hex())
        elif r < 0.8 and n > 2:
            a = rng.randint(0, n - 1)
            b = rng.randint(a, min(n, a + 200))
            data[pos:pos] = data[a:b]
            muts.append("dup:%d-%d@%d" % (a, b, pos))
        elif r < 0.9:
            # a number replaced by an odd one
            digits = [i for i in range(n) if 48 <= data[i] <= 57 and (i == 0 or not 48 <= data[i - 1] <= 57)]
            if digits:
                i = rng.choice(digits)
                j = i
                while j < n and 48 <= data[j] <= 57:
                    j += 1
                new = rng.choice([b"1e999", b"0123", b"-0", b"4294967296", b"2147483648", b"-32769", b"32768",
                                  b"1.0", b"1e0", b"18446744073709551616", b"-", b"0x10", b"+1", b"1" * 400])
                data[i:j] = new
                muts.append("number:%d:%s" % (i, new[:20].decode()))
        else:
            # a key renamed or repeated
            keys = [i for i in range(n - 1) if data[i] == 0x22 and data[i + 1:i + 2].isalpha()]
            if keys:
                i = rng.choice(keys)
                j = data.find(b'"', i + 1)
                if j > 0:
                    new = rng.choice([b'"unknown"', b'"qType"', b'"name"', b'"Name"', b'""', b'"paths"'])
                    data[i:j + 1] = new
                    muts.append("key:%d:%s" % (i, new.decode()))
    return Recipe().add(bytes(data))


def mutate_capture(capture, rng, muts):
    data = bytearray(capture.bytes())
    for _ in range(rng.choice([1, 1, 1, 2, 4])):
        n = len(data)
        r = rng.random()
        pos = rng.randint(0, max(0, n - 1))
        if r < 0.2 and n:
            bit = rng.randrange(8)
            data[pos] ^= 1 << bit
            muts.append("flip:%d.%d" % (pos, bit))
        elif r < 0.35 and n:
            v = rng.choice([0x00, 0xFF, 0x4E, 0x53, 0x5A, 0x42, 0x7F, rng.randrange(256)])
            data[pos] = v
            muts.append("set:%d=%02x" % (pos, v))
        elif r < 0.55:
            lens = [i for i in range(n - 4) if data[i] in (0x53, 0x42, 0x4E)]
            if lens:
                i = rng.choice(lens) + 1
                old = struct.unpack_from("<I", data, i)[0]
                v = rng.choice([0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, old + 1, max(0, old - 1), 0, 16, 15, 17,
                                0xFFFF, 0x10000, 44739243, 44739242])
                struct.pack_into("<I", data, i, v & 0xFFFFFFFF)
                muts.append("word:%d=%x" % (i, v))
        elif r < 0.7:
            muts.append("truncate:%d" % pos)
            del data[pos:]
        elif r < 0.8:
            g = bytes(rng.getrandbits(8) for _ in range(rng.randint(1, 9)))
            data[pos:pos] = g
            muts.append("ins:%d:%s" % (pos, g.hex()))
        elif r < 0.9 and n:
            k = rng.randint(1, 9)
            del data[pos:pos + k]
            muts.append("del:%d+%d" % (pos, k))
        else:
            a = rng.randint(0, n)
            b = rng.randint(a, min(n, a + 300))
            data[pos:pos] = data[a:b]
            muts.append("dup:%d-%d@%d" % (a, b, pos))
    out = Recipe().add(bytes(data))
    if bytes(data) == capture.bytes():
        muts.clear()
    return out


def num(v):
    """A number item."""
    return b"N" + struct.pack("<I", v & 0xFFFFFFFF)


# Resolution data without paths: the items before the activity key's name.
NO_PATHS = num(1) + num(0) + num(0) * 4
# A path of two null strings.
NULL_PATH = b"ZZ" + num(0) * 4


def huge_capture_item(capture, rng, muts, opts):
    out = Recipe()
    r = rng.random()
    out.add(capture.bytes() if capture.size <= MIB else b"")
    if r < 0.3:
        muts.append("string-length-ffffffff")
        out.add(NO_PATHS + b"S\xff\xff\xff\xffabc")
    elif r < 0.55:
        muts.append("count-ffffffff")
        out.add(num(1) + num(0xFFFFFFFF)).fill(NULL_PATH, rng.randint(0, 20000))
    elif r < 0.75:
        muts.append("count-44739243")
        out.add(num(1) + num(44739243)).fill(NULL_PATH, rng.randint(0, 30000))
    elif opts.sparse and r < 0.8:
        # a string item of 4294967295 bytes that is all there: a sparse file
        muts.append("string-4GiB-present")
        out.add(NO_PATHS + b"S\xff\xff\xff\xff").hole(0xFFFFFFFF)
    else:
        muts.append("block-length-huge")
        out.add(NO_PATHS + b"ZB\x00\x00\x00\x80").fill(b"\x00", rng.randint(0, 100000))
    return out


def draw_channel(sc, rng):
    r = rng.random()
    if r < 0.35:
        ch = "file"
    elif r < 0.5:
        ch = "stdin-file"
    elif r < 0.75:
        ch = "pipe"
    elif r < 0.85:
        ch = "fifo"
    elif r < 0.95:
        ch = "dev-fd"
    else:
        ch = "closed-stdin"
    if sc["input_size"] > 64 * MIB or any(p[0] == "hole" for p in sc["input"]):
        ch = "file"
    sc["channel"] = ch
    sc["feed_seed"] = rng.getrandbits(32)
    t = rng.random()
    sc["feed"] = "big" if t < 0.5 else "random" if t < 0.9 else "tiny"
    if sc["feed"] == "tiny" and sc["input_size"] > 256 * KIB:
        sc["feed"] = "random"
    sc["input_name"] = draw_name(rng, "in")
    sc["second_input"] = sc["command"].startswith("decode") and rng.random() < 0.05


def draw_name(rng, base):
    r = rng.random()
    if r < 0.85:
        return base + rng.choice(["", ".json", ".tav", "-1"])
    if r < 0.92:
        # names that a message must quote: a newline, an escape, a tab,
        # invalid UTF-8, a C1 control
        weird = rng.choice([b"a\nb", b"\x1b[31mred", b"tab\there", b"bad\xff", b"c1\xc2\x9b2J", b"-dash",
                            b"sp ace", b"\x7fdel", b"bs\\x41"])
        return os.fsdecode((base + "-").encode() + weird)
    return base + "-" + "x" * rng.randint(200, 250)


def draw_target(sc, rng, opts):
    sc["target"] = None
    sc["stdout"] = "pipe" if rng.random() < 0.6 else "file"
    if sc["stdout"] == "file" and rng.random() < 0.4:
        sc["stdout"] = "file-append"
    if sc["command"] != "encode":
        if rng.random() < 0.03:
            sc["stdout"] = "dev-full"
        return
    r = rng.random()
    if r < 0.82:
        t = rng.choice(TARGETS_VALID)
    else:
        t = rng.choice(TARGETS_REFUSED)
    if t in ("pty-stdout", "pty-fd", "pty-name") and not opts.pty:
        t = "directory"
    sc["target"] = t
    sc["option_form"] = rng.choice(["-o", "-o", "--output", "--output=", "after"])
    sc["target_mode"] = rng.choice([0o644, 0o600, 0o640, 0o755, 0o444, 0o4755 & 0o7777, 0o666])
    sc["name_len"] = rng.choice([240, 241, 242, 243, 250, 254, 255]) if t == "long-name" else None
    sc["target_name"] = draw_name(rng, "out") if t in ("weird-name",) else None
    if t == "pty-stdout":
        sc["stdout"] = "pty"
    if t == "dev-stdout":
        sc["dev_name"] = rng.choice(["/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"])


def draw_perm(sc, rng, opts):
    """The owners, modes, ACLs and attributes around a named target, and the
    umask: what the shell's oracle is asked about. Only what this machine
    and user can set up is drawn (another user's files need root; chattr
    needs root and a file system that has it)."""
    sc["perm"] = None
    if not PERMISSIONS_ATTACK or sc.get("target") not in TARGETS_NAMED:
        return
    if (sc["fault"] or [None])[0] in ("fullfs", "rofs"):
        return  # the small tmpfs holds the target: left as it is
    kinds = [k for k in DIR_KINDS if (k != "default-acl" or opts.acl)
             and (k not in DIR_KINDS_FIXED or opts.chattr)]
    weights = {"plain": 3, "sticky": 3, "default-acl": 2, "setgid": 1, "append-only": 1, "immutable": 1}
    link = sc["target"] in TARGETS_LINKED
    if link:
        weights["sticky"] = 6  # symlinks in sticky directories: protected_symlinks
    d = rng.choices(kinds, [weights[k] for k in kinds])[0]
    other = opts.root  # files of another user: only root can make them
    perm = {"umask": rng.choice([0o022, 0o077]), "dir": d, "dir_mode": 0o755, "dir_owner": "self",
            "default_acl": None, "owner": "self", "link_owner": "self", "acl": None, "xattrs": None}
    if d == "sticky":
        perm["dir_mode"] = rng.choice([0o1777, 0o1777, 0o1770])
        perm["dir_owner"] = "other" if other and rng.random() < 0.3 else "self"
    elif d == "default-acl":
        perm["dir_mode"] = rng.choice([0o755, 0o775, 0o700])
        perm["default_acl"] = rng.choice([
            ["d:u:%d:rw-" % opts.other_uid, "d:g::r--", "d:o::---"],
            ["d:u::rwx", "d:g::---", "d:o::---"],
            ["d:u:%d:r--" % opts.other_uid, "d:m::rw-"],
            ["d:g:%d:rwx" % opts.other_gid, "d:o::r--"]])
    elif d == "setgid":
        perm["dir_mode"] = 0o2775
        perm["dir_owner"] = "other-group" if other else "self"
    if other and rng.random() < 0.4:
        perm["owner"] = "other"
    if other and link and rng.random() < 0.5:
        perm["link_owner"] = "other"
    if opts.acl and rng.random() < 0.35:
        perm["acl"] = rng.choice([
            ["u:%d:---" % opts.other_uid],
            ["u:%d:rw-" % opts.other_uid, "g::r--"],
            ["g:%d:r--" % opts.other_gid, "m::rw-"],
            ["u:%d:r--" % opts.other_uid, "g::---", "o::---"]])
    if opts.xattr and rng.random() < 0.35:
        perm["xattrs"] = [["user.torture", rng.getrandbits(64).to_bytes(8, "little").hex()],
                          ["user.empty", ""]][:rng.randint(1, 2)]
    sc["perm"] = perm


def draw_fault(sc, rng, opts):
    sc["fault"] = None
    r = rng.random()
    size = sc["input_size"]
    hole = any(p[0] == "hole" for p in sc["input"])
    if hole:
        sc["fault"] = ["as", 2 * 1024 * MIB]  # never 4 GiB of a shared machine
        return
    if r < 0.55:
        return
    if r < 0.62:
        sc["fault"] = ["fsize", rng.choice([0, 1, 100, 4095, 4096, 65535, 65536, 65537, 200000, 1000000])]
    elif r < 0.70 and opts.limit_as:
        sc["fault"] = ["as", rng.choice([24, 32, 40, 48, 64, 100, 200, 400]) * MIB]
    elif r < 0.76 and opts.tmpfs:
        sc["fault"] = ["fullfs", rng.choice([0, 0, 4096, 8192, 65536, 100000, 300000])]
    elif r < 0.78 and opts.tmpfs:
        sc["fault"] = ["rofs"]
    elif r < 0.80 and sc["stdout"] == "pipe":
        sc["fault"] = ["reader-leaves", rng.choice([0, 1, 100, 4096, 65536, 100000])]
    elif r < 0.97:
        pool = SIGNALS_CATCHABLE + ["SIGKILL"] * 5 + SIGNALS_HARMLESS + ["SIGSTOP"]
        if opts.sanitized:
            pool = [s for s in pool if s not in SIGNALS_SANITIZER]
        sig = rng.choice(pool)
        when = rng.choice(["delay", "delay", "midinput"])
        delay = rng.choice([0.0, rng.uniform(0, 0.002), rng.uniform(0, 0.01), rng.uniform(0, 0.05)])
        sc["fault"] = ["signal", sig, when, delay, rng.random()]
    else:
        sc["fault"] = ["ignored-sigpipe"]


# ---------------------------------------------------------------------------
# Executing a run


class Launcher:
    """The small process that spawns the runs (launch.py): a child's peak RSS
    as wait4 reports it starts from its parent's, and this parent stays small."""

    def __init__(self):
        mine, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "launch.py")
        fd = high(theirs.detach())
        self.pid = os.posix_spawn(sys.executable, [sys.executable, "-S", "-E", script],
                                  {"PATH": "/usr/bin:/bin"}, file_actions=[(os.POSIX_SPAWN_DUP2, fd, 3)])
        os.close(fd)
        self.sock = mine

    def spawn(self, argv, env, actions, default_signals, umask=0o022):
        """Returns the child's pid and a pidfd of it."""
        fds, request = [], []
        for a in actions:
            if a[0] == os.POSIX_SPAWN_DUP2:
                request.append(("dup2", len(fds), a[2]))
                fds.append(a[1])
            elif a[0] == os.POSIX_SPAWN_CLOSE:
                request.append(("close", a[1]))
            else:
                request.append(("open",) + tuple(a[1:]))
        env = {os.fsencode(k): os.fsencode(v) for k, v in env.items()}
        msg = marshal.dumps((argv[0], argv, env, request, [int(s) for s in default_signals], umask))
        socket.send_fds(self.sock, [msg], fds)
        answer, got, _, _ = socket.recv_fds(self.sock, 4096, 1)
        answer = marshal.loads(answer)
        if answer[0] == "error":
            raise OSError(answer[1], "cannot spawn the tool")
        return answer[1], got[0]

    def wait(self):
        """The child's end: (status, user time, system time, peak RSS in KiB)."""
        answer = marshal.loads(self.sock.recv(4096))
        return answer[1:]


class Env:
    """What one worker owns: its directories, the tool, the options."""

    def __init__(self, opts, base, index):
        self.opts = opts
        self.tavix = opts.tavix
        self.base = os.path.join(base, "w%d" % index)
        os.makedirs(self.base, exist_ok=True)
        self.fs = os.path.join(base, "fs%d" % index) if opts.tmpfs else None
        self.flagged = []  # directories a run gave chattr flags, cleared after it
        os.chdir(self.base)  # the runs' working directory, the launcher's too
        self.launcher = Launcher()


def libc():
    return ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6", use_errno=True)


def try_mount_tmpfs(path, size):
    os.makedirs(path, exist_ok=True)
    rc = libc().mount(b"tmpfs", os.fsencode(path), b"tmpfs", 0, ("size=%d,mode=0755" % size).encode())
    return rc == 0


def remount(path, read_only):
    flags = 32 | (1 if read_only else 0)  # MS_REMOUNT, MS_RDONLY
    if libc().mount(b"tmpfs", os.fsencode(path), b"tmpfs", flags, b"size=4194304") != 0:
        raise OSError(ctypes.get_errno(), "cannot remount " + path)


def unmount(path):
    libc().umount2(os.fsencode(path), 2)  # MNT_DETACH


def o_tmpfile_offered(directory):
    try:
        fd = os.open(directory, os.O_TMPFILE | os.O_WRONLY, 0o600)
    except OSError:
        return False
    os.close(fd)
    return True


def clear_dir(path):
    for name in os.listdir(path):
        p = os.path.join(path, name)
        if os.path.isdir(p) and not os.path.islink(p):
            shutil.rmtree(p)
        else:
            os.unlink(p)


def snapshot(root, exclude=()):
    """Every entry under root: its kind, mode, and content (or a cheap proxy
    for a large file), so that a change of any byte or any new file shows."""
    snap = {}
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = [d for d in dirnames if os.path.join(dirpath, d) not in exclude]
        for name in dirnames + filenames:
            p = os.path.join(dirpath, name)
            if p in exclude:
                continue
            rel = os.path.relpath(p, root)
            st = os.lstat(p)
            if stat.S_ISLNK(st.st_mode):
                snap[rel] = ("link", os.readlink(p))
            elif stat.S_ISREG(st.st_mode):
                if st.st_size <= MIB:
                    with open(p, "rb") as f:
                        content = hashlib.sha256(f.read()).hexdigest()
                else:
                    content = (st.st_ino, st.st_mtime_ns)
                snap[rel] = ("file", stat.S_IMODE(st.st_mode), st.st_size, content, st.st_ino)
            elif stat.S_ISDIR(st.st_mode):
                snap[rel] = ("dir", stat.S_IMODE(st.st_mode))
            else:
                snap[rel] = ("other", stat.S_IFMT(st.st_mode))
    return snap


def high(fd):
    """The descriptor moved above every number a child is given (0 to 9), so
    that no dup2 of a spawn overwrites a source that a later one reads."""
    moved = fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 64)
    os.close(fd)
    return moved


def set_blocking(fd):
    flags = fcntl.fcntl(fd, fcntl.F_GETFL)
    fcntl.fcntl(fd, fcntl.F_SETFL, flags & ~os.O_NONBLOCK)


class Feeder(threading.Thread):
    """Writes the input into a pipe or FIFO in pieces of random sizes with
    random pauses, and can send the signal at a point part-way through."""

    def __init__(self, recipe, sc, fd=None, fifo=None, on_point=None):
        super().__init__(daemon=True)
        self.recipe, self.sc, self.fd, self.fifo = recipe, sc, fd, fifo
        self.on_point = on_point
        self.done = threading.Event()  # set by the runner when the tool has ended
        self.error = None

    def run(self):
        try:
            self._run()
        except (BrokenPipeError, ConnectionResetError):
            pass
        except OSError as e:
            if e.errno not in (errno.EPIPE, errno.EBADF):
                self.error = repr(e)
        finally:
            if self.fd is not None:
                try:
                    os.close(self.fd)
                except OSError:
                    pass
                self.fd = None

    def _open_fifo(self):
        while not self.done.is_set():
            try:
                fd = os.open(self.fifo, os.O_WRONLY | os.O_NONBLOCK)
                set_blocking(fd)
                return fd
            except OSError as e:
                if e.errno != errno.ENXIO:
                    raise
                time.sleep(0.0005)
        return None

    def _run(self):
        if self.fifo is not None:
            self.fd = self._open_fifo()
            if self.fd is None:
                return
        rng = random.Random(self.sc["feed_seed"])
        mode = self.sc["feed"]
        total = self.recipe.size
        point = None
        if self.on_point is not None:
            point = int(total * self.sc["fault"][4])
        sent = 0
        pending = b""
        chunks = self.recipe.chunks(256 * KIB)
        while True:
            if not pending:
                pending = next(chunks, None)
                if pending is None:
                    break
            if mode == "big":
                n = len(pending)
            elif mode == "random":
                n = min(len(pending), int(2 ** rng.uniform(0, 17)))
            else:
                n = min(len(pending), rng.randint(1, 16))
            if point is not None and sent <= point < sent + n:
                n = max(1, point - sent) if point > sent else n
                self._write(pending[:n])
                sent += n
                pending = pending[n:]
                self.on_point()
                point = None
                continue
            self._write(pending[:n])
            sent += n
            pending = pending[n:]
            if mode != "big" and rng.random() < 0.02:
                time.sleep(rng.uniform(0, 0.003))
        if point is not None:
            self.on_point()

    def _write(self, data):
        view = memoryview(data)
        while view:
            n = os.write(self.fd, view)
            view = view[n:]


class Reader(threading.Thread):
    """Copies what a pipe, FIFO or terminal gives into a file until the end."""

    def __init__(self, fd, path, fifo=False, done=None, limit=None):
        super().__init__(daemon=True)
        self.fd, self.path, self.fifo, self.finished = fd, path, fifo, done
        self.limit = limit  # a reader that goes away after this many bytes

    def run(self):
        with open(self.path, "wb") as out:
            if self.fifo:
                self._poll_loop(out)
            else:
                while True:
                    try:
                        data = os.read(self.fd, MIB)
                    except OSError as e:
                        if e.errno == errno.EIO:  # a terminal whose other side closed
                            break
                        raise
                    if not data:
                        break
                    if self.limit is not None:
                        data = data[:self.limit]
                        self.limit -= len(data)
                    out.write(data)
                    if self.limit == 0:
                        break
        os.close(self.fd)

    def _poll_loop(self, out):
        # A FIFO or terminal read without a writer gives an end at once; read
        # until the tool has ended and nothing more comes.
        while True:
            try:
                data = os.read(self.fd, MIB)
            except BlockingIOError:
                data = None
            except OSError as e:
                if e.errno == errno.EIO:
                    data = b""
                else:
                    raise
            if data:
                out.write(data)
                continue
            if self.finished.is_set():
                # one last look
                try:
                    while True:
                        data = os.read(self.fd, MIB)
                        if not data:
                            break
                        out.write(data)
                except OSError:
                    pass
                return
            select.select([self.fd], [], [], 0.002)
            if data == b"":
                time.sleep(0.001)


class SocketReader(threading.Thread):
    """Takes one connection on a listening socket and copies what comes."""

    def __init__(self, listener, path, done):
        super().__init__(daemon=True)
        self.listener, self.path, self.finished = listener, path, done

    def run(self):
        with open(self.path, "wb") as out:
            self.listener.settimeout(0.01)
            conn = None
            while conn is None:
                try:
                    conn, _ = self.listener.accept()
                except socket.timeout:
                    if self.finished.is_set():
                        break
            self.listener.close()
            if conn is None:
                return
            with conn:
                conn.settimeout(None)
                while True:
                    data = conn.recv(MIB)
                    if not data:
                        break
                    out.write(data)


class Outcome:
    def __init__(self):
        self.status = None  # exit status, or None when ended by a signal
        self.signal = None
        self.cpu = 0.0
        self.wall = 0.0
        self.rss_kib = 0
        self.stderr = b""
        self.sent = None  # the signal the driver sent, by name
        self.timed_out = False
        self.problems = []  # the driver's own trouble: not a finding of the tool


def signal_number(name):
    return getattr(signal, name)


def name_bytes(n):
    return os.fsencode(n)


class RunDir:
    def __init__(self, env, sc):
        self.env = env
        self.root = os.path.join(env.base, "run")
        if os.path.exists(self.root):
            shutil.rmtree(self.root)
        os.makedirs(self.root)
        self.inp = os.path.join(self.root, "in")
        self.aside = os.path.join(self.root, "aside")
        self.drv = os.path.join(self.root, "drv")
        for d in (self.inp, self.aside, self.drv):
            os.makedirs(d)
        if sc["fault"] and sc["fault"][0] in ("fullfs", "rofs"):
            self.out = env.fs
            remount(self.out, read_only=False)  # in case a run before it ended half-way
            clear_dir(self.out)
        else:
            self.out = os.path.join(self.root, "out")
            os.makedirs(self.out)

    def roots(self):
        return {"in": self.inp, "aside": self.aside, "out": self.out}

    def snapshot(self):
        snap = {}
        for label, root in self.roots().items():
            for k, v in snapshot(root).items():
                snap[label + "/" + k] = v
        # nothing may appear beside the run's directories either
        for name in os.listdir(self.root):
            if name not in ("in", "aside", "out", "drv", "twin"):
                snap["run/" + name] = ("stray",)
        for name in os.listdir(self.env.base):
            if name != "run":
                snap["cwd/" + name] = ("stray",)
        return snap

    def key(self, path):
        path = os.fsdecode(path)
        for label, root in self.roots().items():
            rel = os.path.relpath(path, root)
            if not rel.startswith(".."):
                return label + "/" + rel
        return None


def prepare_target(sc, rd, extra_fds, readers, state):
    """Makes what the target of encode -o names, and returns the argument
    (bytes) or None for standard output."""
    t = sc["target"]
    out = rd.out
    mode = sc.get("target_mode", 0o644)
    old = b"old content that must survive a failure\n" * 3
    state["target_file"] = None  # where the capture must be on success
    state["target_kind"] = t
    state["terminal"] = False
    if t in (None, "stdout"):
        return None
    if t == "dash":
        return b"-"
    if t == "new":
        state["target_file"] = os.path.join(out, "new.tav")
        return os.fsencode(os.path.join(out, "new.tav"))
    if t == "subdir-new":
        os.makedirs(os.path.join(out, "sub"))
        state["target_file"] = os.path.join(out, "sub", "new.tav")
        # relative to the tool's working directory
        return os.fsencode(os.path.relpath(state["target_file"], rd.env.base))
    if t == "existing":
        p = os.path.join(out, "existing.tav")
        with open(p, "wb") as f:
            f.write(old)
        os.chmod(p, mode)
        state["target_file"] = p
        state["target_mode"] = mode
        return os.fsencode(p)
    if t in ("symlink", "relative-symlink"):
        real = os.path.join(rd.aside, "real.tav")
        with open(real, "wb") as f:
            f.write(old)
        os.chmod(real, mode)
        link = os.path.join(out, "link.tav")
        os.symlink(real if t == "symlink" else os.path.relpath(real, out), link)
        state["target_file"] = real
        state["target_mode"] = mode
        state["link"] = link
        return os.fsencode(link)
    if t == "dangling":
        real = os.path.join(rd.aside, "not-yet.tav")
        link = os.path.join(out, "dangling.tav")
        os.symlink(real, link)
        state["target_file"] = real
        state["link"] = link
        return os.fsencode(link)
    if t == "hardlink":
        # a file of two names: the one not named keeps the old content
        p = os.path.join(out, "linked.tav")
        with open(p, "wb") as f:
            f.write(old)
        os.chmod(p, mode)
        os.link(p, os.path.join(out, "other-name.tav"))  # on the same file system
        state["target_file"] = p
        state["target_mode"] = mode
        return os.fsencode(p)
    if t == "long-name":
        name = b"n" * sc["name_len"]
        p = os.path.join(os.fsencode(out), name)
        if sc["name_len"] % 2:
            with open(p, "wb") as f:
                f.write(old)
        state["target_file"] = p
        return p
    if t == "weird-name":
        p = os.path.join(os.fsencode(out), name_bytes(sc["target_name"]))
        state["target_file"] = p
        return p
    if t in ("dev-stdout",):
        state["via_stdout"] = True
        return sc["dev_name"].encode()
    if t in ("dev-fd-pipe", "dev-fd-file", "proc-fd"):
        n = 5 + sc["seed"] % 4
        if t == "dev-fd-pipe":
            r, w = map(high, os.pipe())
            extra_fds.append((w, n))
            readers.append(Reader(r, os.path.join(rd.drv, "fd-target")))
            state["target_stream"] = os.path.join(rd.drv, "fd-target")
            state["target_header"] = b""
        else:
            p = os.path.join(rd.drv, "fd-file")
            flags = os.O_WRONLY | os.O_CREAT | os.O_TRUNC
            if sc["seed"] % 3 == 0:
                flags |= os.O_APPEND
            fd = high(os.open(p, flags, 0o644))
            os.write(fd, b"header\n")
            extra_fds.append((fd, n))
            state["target_stream"] = p
            state["target_header"] = b"header\n"
            state["footer_fd"] = fd
        return ("/dev/fd/%d" % n if t != "proc-fd" else "/proc/self/fd/%d" % n).encode()
    if t == "dev-fd-socket":
        n = 5 + sc["seed"] % 4
        mine, theirs = socket.socketpair()
        extra_fds.append((high(theirs.detach()), n))
        readers.append(Reader(high(mine.detach()), os.path.join(rd.drv, "socket-target")))
        state["target_stream"] = os.path.join(rd.drv, "socket-target")
        state["target_header"] = b""
        return b"/dev/fd/%d" % n
    if t == "unix-socket":
        p = os.path.join(out, "sock")
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(p)
        listener.listen(1)
        readers.append(SocketReader(listener, os.path.join(rd.drv, "socket-target"), state["ended"]))
        state["target_stream"] = os.path.join(rd.drv, "socket-target")
        state["target_header"] = b""
        return os.fsencode(p)
    if t == "fifo":
        p = os.path.join(out, "fifo")
        os.mkfifo(p)
        fd = os.open(p, os.O_RDONLY | os.O_NONBLOCK)
        rdr = Reader(fd, os.path.join(rd.drv, "fifo-target"), fifo=True, done=state["ended"])
        readers.append(rdr)
        state["target_stream"] = os.path.join(rd.drv, "fifo-target")
        state["target_header"] = b""
        return os.fsencode(p)
    if t == "directory":
        os.makedirs(os.path.join(out, "dir"))
        return os.fsencode(os.path.join(out, "dir"))
    if t == "empty":
        return b""
    if t == "slash":
        return os.fsencode(os.path.join(out, "name")) + b"/"
    if t == "missing-dir":
        return os.fsencode(os.path.join(out, "nowhere", "x.tav"))
    if t == "symlink-loop":
        a, b = os.path.join(out, "loop-a"), os.path.join(out, "loop-b")
        os.symlink(b, a)
        os.symlink(a, b)
        return os.fsencode(a)
    if t == "dev-full":
        state["full_device"] = True
        return b"/dev/full"
    if t in ("pty-fd", "pty-name"):
        master, slave = map(high, os.openpty())
        state["pty_master"] = master
        state["terminal"] = True
        if t == "pty-fd":
            extra_fds.append((slave, 7))
            state["pty_slave"] = slave
            return b"/dev/fd/7"
        name = os.ttyname(slave)
        state["pty_slave"] = slave
        return name.encode()
    if t == "pty-stdout":
        state["terminal"] = True
        return None if sc["seed"] % 2 else b"/dev/stdout"
    raise ValueError(t)


class Place:
    """Where prepare_target makes a target: the directory of its name, the
    directory beside it (where links point) and the tool's working one."""

    def __init__(self, env, out, aside, drv):
        self.env, self.out, self.aside, self.drv = env, out, aside, drv


def owner_ids(env, who):
    """(uid, gid) for "self", "other" (another user) or "other-group"."""
    if who == "other":
        return env.opts.other_uid, env.opts.other_gid
    if who == "other-group":
        return os.getuid(), env.opts.other_gid
    return os.getuid(), os.getgid()


def setfacl(args, path):
    r = subprocess.run(["setfacl"] + args + ["--", path], stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)
    if r.returncode:
        raise OSError("setfacl %s %s: %s" % (" ".join(args), path, r.stderr.decode(errors="replace")))


def chattr(flag, path):
    r = subprocess.run(["chattr", flag, "--", path], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if r.returncode:
        raise OSError("chattr %s %s: %s" % (flag, path, r.stderr.decode(errors="replace")))


def perm_place(env, sc, out, aside, drv):
    """The directory that will hold the target, as the scenario draws it;
    what may be set before the target is made in it."""
    perm = sc["perm"]
    if perm["dir"] == "plain":
        return Place(env, out, aside, drv)
    d = os.path.join(out, "d")
    os.mkdir(d)
    uid, gid = owner_ids(env, perm["dir_owner"])
    if (uid, gid) != (os.getuid(), os.getgid()):
        os.chown(d, uid, gid)
    os.chmod(d, perm["dir_mode"])
    if perm["default_acl"]:
        setfacl(["-m", ",".join(perm["default_acl"])], d)
    return Place(env, d, aside, drv)


def apply_perm(env, sc, place, state):
    """The target's owner, ACL and attributes, its symlink's owner, then the
    directory's chattr flag: what the shell and the tool are given alike."""
    perm = sc["perm"]
    tfile = state.get("target_file")
    if tfile is not None and os.path.exists(tfile):
        mode = stat.S_IMODE(os.stat(tfile).st_mode)
        if perm["owner"] != "self":
            os.chown(tfile, *owner_ids(env, perm["owner"]))
            os.chmod(tfile, mode)  # a chown clears the set-ID bits
        if perm["acl"]:
            setfacl(["-m", ",".join(perm["acl"])], os.fsdecode(tfile))
        if perm["xattrs"]:
            # a user attribute needs the file writable, even by its owner
            now = stat.S_IMODE(os.stat(tfile).st_mode)
            os.chmod(tfile, now | stat.S_IWUSR)
            for name, value in perm["xattrs"]:
                os.setxattr(tfile, name, bytes.fromhex(value))
            os.chmod(tfile, now)
        if "target_mode" in state:
            state["target_mode"] = stat.S_IMODE(os.stat(tfile).st_mode)
    if perm["link_owner"] != "self" and "link" in state:
        os.lchown(state["link"], *owner_ids(env, perm["link_owner"]))
    if perm["dir"] in DIR_KINDS_FIXED:
        chattr("+a" if perm["dir"] == "append-only" else "+i", place.out)
        env.flagged.append(place.out)


def release_flags(env):
    """Clears the chattr flags a run set, so that its files can go."""
    while env.flagged:
        path = env.flagged.pop()
        if os.path.isdir(path):
            chattr("-ai", path)


def file_meta(path):
    """What the shell's `>` keeps or gives, and the tool must too: owner,
    group, mode, the ACLs and the user attributes."""
    st = os.stat(path)
    attrs = {}
    for name in sorted(os.listxattr(path)):
        if name.startswith("user.") or name.startswith("system.posix_acl_"):
            try:
                attrs[name] = os.getxattr(path, name)
            except OSError as e:
                attrs[name] = "error %d" % e.errno
    return {"uid": st.st_uid, "gid": st.st_gid, "mode": stat.S_IMODE(st.st_mode), "attrs": attrs}


def show_acl(path):
    r = subprocess.run(["getfacl", "--omit-header", "--numeric", "--absolute-names", "--", path],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return r.stdout.decode(errors="replace").strip().replace("\n", ",")


def shell_oracle(env, sc, rd, state):
    """The same target made again in a twin directory, and the shell's
    `cat capture > T` run on it with the same user and umask: whether it
    was allowed, and what the file is afterwards."""
    protections = [read_sysctl(n) for n in PROTECTIONS]
    twin = os.path.join(rd.root, "twin")
    t_out, t_aside = os.path.join(twin, "out"), os.path.join(twin, "aside")
    os.makedirs(t_out)
    os.makedirs(t_aside)
    tstate = {"ended": state["ended"]}
    place = perm_place(env, sc, t_out, t_aside, rd.drv)
    arg = prepare_target(sc, place, [], [], tstate)
    apply_perm(env, sc, place, tstate)
    tfile = tstate.get("target_file")
    oracle = {"file": tfile, "existed": tfile is not None and os.path.exists(tfile)}
    # The tool replaces a read-only file in a writable directory, where the
    # shell is refused: documented, and not the kernel's protections.
    oracle["read_only"] = oracle["existed"] and not os.access(tfile, os.W_OK)
    capture = os.path.join(rd.drv, "oracle-capture")
    with open(capture, "wb") as fh:
        fh.write(b"N\x01\x00\x00\x00")
    err = os.path.join(rd.drv, "oracle-stderr")
    efd = high(os.open(err, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644))
    actions = [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0), (os.POSIX_SPAWN_DUP2, efd, 2)]
    argv = [b"/bin/sh", b"-c", b'cat -- "$1" > "$2"', b"sh", os.fsencode(capture),
            arg if arg is not None else b"/dev/null"]
    pid, pidfd = spawn(env, argv, {"PATH": "/usr/bin:/bin", "LC_ALL": "C"}, actions, [], False,
                       sc["perm"]["umask"])
    os.close(efd)
    status = env.launcher.wait()[0]
    os.close(pidfd)
    oracle["allowed"] = os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0
    oracle["why"] = read_file(err, 300).decode(errors="replace").strip()
    oracle["protections"] = protections
    if tfile is not None and os.path.exists(tfile):
        oracle["meta"] = file_meta(tfile)
    return oracle


def build_argv(sc, tavix, input_arg, target_arg, second):
    cmd = sc["command"]
    if cmd == "encode":
        argv = [tavix, b"encode"]
        if target_arg is not None:
            form = sc.get("option_form", "-o")
            if form == "--output=":
                argv.append(b"--output=" + target_arg)
            elif form == "after":
                return argv + [input_arg, b"-o", target_arg]
            else:
                argv += [form.encode(), target_arg]
        return argv + [input_arg]
    if cmd == "items":
        return [tavix, b"items", input_arg]
    argv = [tavix, b"decode"]
    if cmd == "decode-json":
        argv.append(b"--json")
    elif cmd == "decode-raw":
        argv.append(b"--raw")
    if input_arg == b"-" and sc["seed"] % 3 == 0 and not second:
        return argv  # decode with no FILE reads standard input
    argv.append(input_arg)
    if second:
        argv.append(second)
    return argv


def spawn(env, argv, tool_env, actions, limits, sigpipe_ignored, umask=0o022):
    """Starts the run through the worker's launcher: (pid, pidfd)."""
    if limits:
        pre = [b"/usr/bin/prlimit"]
        for k, v in limits:
            pre.append(("--%s=%d" % (k, v)).encode())
        argv = pre + [b"--"] + argv
    # Python ignores SIGPIPE and SIGXFSZ, and so would the child
    sigs = {signal_number(s) for s in SIGNALS_CATCHABLE + ["SIGPIPE", "SIGXFSZ", "SIGINT"]}
    if sigpipe_ignored:
        sigs.discard(signal.SIGPIPE)
    return env.launcher.spawn(argv, tool_env, actions, sorted(sigs), umask)


def execute(env, sc):
    """Runs one scenario and returns (outcome, state) for the checks."""
    opts = env.opts
    rd = RunDir(env, sc)
    recipe = Recipe.from_json(sc["input"])
    state = {"rd": rd, "ended": threading.Event(), "recipe": recipe}
    problems = []
    # The input, made by the tool when the scenario says so.
    if sc["input_kind"] == "capture" and sc.get("made_by") == "tavix" and not sc["mutations"]:
        src = os.path.join(rd.drv, "source.jsonl")
        Recipe.from_json(sc["source_json"]).write(src)
        made = os.path.join(rd.drv, "made.tav")
        rc, err = run_quiet(env, [b"encode", b"-o", os.fsencode(made), os.fsencode(src)])
        state["maker"] = (rc, err)
        if rc == 0 and list(file_digest(made)) == sc["expect_input"]:
            pass
        else:
            state["maker_mismatch"] = True
    # Where the input is.
    in_name = os.path.join(os.fsencode(rd.inp), name_bytes(sc["input_name"]))
    actions = []
    close_after = []
    feeder = None
    ch = sc["channel"]
    input_arg = in_name
    if ch in ("file", "stdin-file"):
        recipe.write(in_name)
        if ch == "stdin-file":
            fd = high(os.open(in_name, os.O_RDONLY))
            actions.append((os.POSIX_SPAWN_DUP2, fd, 0))
            close_after.append(fd)
            input_arg = b"-"
    elif ch == "pipe":
        r, w = map(high, os.pipe())
        actions.append((os.POSIX_SPAWN_DUP2, r, 0))
        close_after.append(r)
        feeder = Feeder(recipe, sc, fd=w)
        input_arg = b"-"
    elif ch == "dev-fd":
        r, w = map(high, os.pipe())
        n = 3 + sc["seed"] % 2
        actions.append((os.POSIX_SPAWN_DUP2, r, n))
        close_after.append(r)
        feeder = Feeder(recipe, sc, fd=w)
        input_arg = b"/dev/fd/%d" % n
    elif ch == "fifo":
        os.mkfifo(in_name)
        feeder = Feeder(recipe, sc, fifo=in_name)
    if ch in ("file", "fifo", "dev-fd"):
        actions.append((os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0))
    elif ch == "closed-stdin":
        recipe.write(in_name)
        actions.append((os.POSIX_SPAWN_CLOSE, 0))
        input_arg = b"-"
    second = None
    if sc.get("second_input"):
        second = os.path.join(os.fsencode(rd.inp), b"second.tav")
        with open(second, "wb") as f:
            f.write(b"N\x01\x00\x00\x00")  # a record cut short: the second file fails
    extra_fds = []
    readers = []
    target_arg = None
    if sc["command"] == "encode":
        if sc.get("perm"):
            # the shell first, on a twin: the run's own directories are
            # then made as the tool finds them
            state["oracle"] = shell_oracle(env, sc, rd, state)
            place = perm_place(env, sc, rd.out, rd.aside, rd.drv)
            target_arg = prepare_target(sc, place, extra_fds, readers, state)
            apply_perm(env, sc, place, state)
        else:
            target_arg = prepare_target(sc, rd, extra_fds, readers, state)
    # Standard output and error.
    out_path = os.path.join(rd.drv, "stdout")
    err_path = os.path.join(rd.drv, "stderr")
    stdout_kind = sc["stdout"]
    state["stdout_path"] = out_path
    state["stdout_header"] = b""
    if stdout_kind == "pipe":
        r, w = map(high, os.pipe())
        leaves = sc["fault"][1] if sc["fault"] and sc["fault"][0] == "reader-leaves" else None
        readers.append(Reader(r, out_path, limit=leaves))
        actions.append((os.POSIX_SPAWN_DUP2, w, 1))
        close_after.append(w)
    elif stdout_kind == "pty":
        master, slave = map(high, os.openpty())
        state["pty_master"] = master
        state["pty_stdout"] = True
        actions.append((os.POSIX_SPAWN_DUP2, slave, 1))
        close_after.append(slave)
        open(out_path, "wb").close()
    elif stdout_kind == "dev-full":
        fd = high(os.open("/dev/full", os.O_WRONLY))
        actions.append((os.POSIX_SPAWN_DUP2, fd, 1))
        close_after.append(fd)
        open(out_path, "wb").close()
        state["stdout_full"] = True
    else:
        flags = os.O_WRONLY | os.O_CREAT | os.O_TRUNC | (os.O_APPEND if stdout_kind == "file-append" else 0)
        fd = high(os.open(out_path, flags, 0o644))
        os.write(fd, b"header\n")
        state["stdout_header"] = b"header\n"
        state["stdout_fd"] = fd
        actions.append((os.POSIX_SPAWN_DUP2, fd, 1))
    # A pipe, not a file: a message must get out under `ulimit -f 0` too.
    er, ew = map(high, os.pipe())
    readers.append(Reader(er, err_path))
    actions.append((os.POSIX_SPAWN_DUP2, ew, 2))
    close_after.append(ew)
    for fd, n in extra_fds:
        actions.append((os.POSIX_SPAWN_DUP2, fd, n))
    fault = sc["fault"] or [None]
    if opts.sanitized and fault[0] == "as":
        # a sanitizer's shadow memory wants no ulimit -v: the run goes without
        sc["fault"] = None
        fault = [None]
    limits = []
    if fault[0] == "fsize":
        limits.append(("fsize", fault[1]))
    elif fault[0] == "as":
        limits.append(("as", fault[1]))
    elif fault[0] == "fullfs":
        fill = os.path.join(rd.out, ".filler")
        st = os.statvfs(rd.out)
        free = st.f_bavail * st.f_frsize
        with open(fill, "wb") as f:
            try:
                f.write(bytes(max(0, free - fault[1])))
            except OSError:
                pass
    if fault[0] == "rofs":
        remount(rd.out, read_only=True)
    tool_env = {"PATH": "/usr/bin:/bin", "LC_ALL": "C"}
    if sc.get("env_trace") is not None:
        tool_env["TAVK_TRACE"] = sc["env_trace"]
    if opts.sanitized:
        for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if k in os.environ:
                tool_env[k] = os.environ[k]
    argv = build_argv(sc, os.fsencode(env.tavix), input_arg, target_arg, second)
    state["argv"] = argv
    state["before"] = rd.snapshot()
    state["tmpfile_offered"] = o_tmpfile_offered(rd.out)
    oc = Outcome()
    start = time.monotonic()
    # Signals go through a pidfd: never to another process that took the pid.
    umask = sc["perm"]["umask"] if sc.get("perm") else 0o022
    pid, pidfd = spawn(env, argv, tool_env, actions, limits, fault[0] == "ignored-sigpipe", umask)
    for fd in close_after:
        os.close(fd)
    for fd, n in extra_fds:
        if fd != state.get("footer_fd") and fd != state.get("pty_slave"):
            os.close(fd)
    if "pty_master" in state:
        fl = fcntl.fcntl(state["pty_master"], fcntl.F_GETFL)
        fcntl.fcntl(state["pty_master"], fcntl.F_SETFL, fl | os.O_NONBLOCK)
        readers.append(Reader(state["pty_master"], os.path.join(rd.drv, "terminal"), fifo=True,
                              done=state["ended"]))
    sent = {"sig": None}

    def send():
        if sent["sig"] is None and fault[0] == "signal":
            sent["sig"] = fault[1]
            try:
                signal.pidfd_send_signal(pidfd, signal_number(fault[1]))
                if fault[1] == "SIGSTOP":
                    time.sleep(0.003)
                    signal.pidfd_send_signal(pidfd, signal.SIGCONT)
            except ProcessLookupError:
                pass

    if feeder is not None:
        if fault[0] == "signal" and fault[2] == "midinput":
            feeder.on_point = lambda: (time.sleep(0.002 + fault[3]), send())
        feeder.start()
    for rdr in readers:
        rdr.start()
    timeout = opts.timeout + sc["input_size"] / MIB * 0.5
    def hang():
        oc.timed_out = True
        try:
            signal.pidfd_send_signal(pidfd, signal.SIGKILL)
        except ProcessLookupError:
            pass

    timer = threading.Timer(timeout, hang)
    timer.daemon = True
    timer.start()
    if fault[0] == "signal" and (fault[2] == "delay" or feeder is None):
        time.sleep(fault[3])
        send()
    status, utime, stime, maxrss = env.launcher.wait()
    timer.cancel()
    timer.join()
    os.close(pidfd)
    oc.wall = time.monotonic() - start
    state["ended"].set()
    if feeder is not None:
        feeder.done.set()
        feeder.join(10)
        if feeder.is_alive():
            problems.append("feeder did not finish")
    for rdr in readers:
        rdr.join(10)
        if rdr.is_alive():
            problems.append("reader did not finish")
    if "pty_slave" in state:
        os.close(state["pty_slave"])
    if fault[0] == "rofs":
        remount(rd.out, read_only=False)
    oc.cpu = utime + stime
    oc.rss_kib = maxrss
    oc.sent = sent["sig"]
    if os.WIFSIGNALED(status):
        oc.signal = os.WTERMSIG(status)
    else:
        oc.status = os.WEXITSTATUS(status)
    with open(err_path, "rb") as f:
        oc.stderr = f.read(1 << 20)
    if limits and oc.status in (126, 127) and oc.stderr.startswith(b"prlimit:"):
        problems.append("prlimit could not start the tool: " + oc.stderr.decode("utf-8", "replace"))
    # What the driver writes after the tool, through the same descriptors.
    for key in ("stdout_fd", "footer_fd"):
        if key in state:
            try:
                os.write(state[key], b"footer\n")
            finally:
                os.close(state[key])
    oc.problems = problems
    return oc, state


def run_quiet(env, args, stdout_path=None):
    """Runs the tool for a check, without faults; returns (status, stderr)."""
    argv = [os.fsencode(env.tavix)] + args
    out = os.open(stdout_path or os.devnull, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    errp = tempfile.TemporaryFile(dir=env.base)
    try:
        actions = [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
                   (os.POSIX_SPAWN_DUP2, out, 1), (os.POSIX_SPAWN_DUP2, errp.fileno(), 2)]
        tool_env = {"PATH": "/usr/bin:/bin", "LC_ALL": "C"}
        for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if k in os.environ:
                tool_env[k] = os.environ[k]
        pid = os.posix_spawn(argv[0], argv, tool_env, file_actions=actions,
                             setsigdef=[signal.SIGPIPE], setsigmask=[])
        _, status, _ = os.wait4(pid, 0)
        errp.seek(0)
        err = errp.read(1 << 16)
    finally:
        os.close(out)
        errp.close()
    if os.WIFSIGNALED(status):
        return 128 + os.WTERMSIG(status), err
    return os.WEXITSTATUS(status), err


# ---------------------------------------------------------------------------
# The invariants


class Findings:
    def __init__(self):
        self.items = []

    def add(self, invariant, detail):
        self.items.append((invariant, detail))

    def __bool__(self):
        return bool(self.items)


CRASH_MARKERS = [b"terminate called", b"AddressSanitizer", b"LeakSanitizer", b"runtime error:",
                 b"UndefinedBehaviorSanitizer", b"Segmentation fault", b"core dumped", b"Aborted",
                 b"std::", b"what():"]


CONTROL = re.compile("[\x00-\x1f\x7f-\x9f]")


def line_is_clean(line):
    """One message line as a terminal may show it: valid UTF-8, no control
    character, C1 controls included."""
    try:
        text = line.decode("utf-8")
    except UnicodeDecodeError:
        return False
    return not CONTROL.search(text)


def read_file(path, limit=None):
    with open(path, "rb") as f:
        return f.read() if limit is None else f.read(limit)


def check(env, sc, oc, state):
    f = Findings()
    rd = state["rd"]
    opts = env.opts
    fault = sc["fault"] or [None]
    for p in oc.problems:
        f.add("driver", p)
    if state.get("maker_mismatch"):
        rc, err = state["maker"]
        f.add("encode-oracle", "tavix encode of generated JSON gave other bytes than the driver's "
              "encoder (status %d, %r)" % (rc, err[:200]))
    # --- no crash, no hang
    if oc.timed_out:
        f.add("hang", "still running after %.0f s" % oc.wall)
    elif oc.signal is not None:
        sent = signal_number(oc.sent) if oc.sent else None
        if fault[0] == "reader-leaves" and oc.signal == signal.SIGPIPE:
            sent = signal.SIGPIPE  # the reader went away: a broken pipe may end the run
        if oc.signal != sent:
            f.add("crash", "ended by signal %s, which the driver did not send (sent: %s)"
                  % (signal.Signals(oc.signal).name, oc.sent))
    elif oc.status >= 128 or oc.status not in (0, 1, 2):
        f.add("crash", "exit status %d" % oc.status)
    for m in CRASH_MARKERS:
        if m in oc.stderr:
            f.add("crash", "standard error holds %r" % m.decode())
            break
    # --- time and memory in proportion
    if not opts.sanitized and fault[0] != "as" and not oc.timed_out:
        size = max(sc["input_size"], 1)
        # The text form and encode hold a whole record: its path list in
        # memory is allowed for as well (a path of two short strings takes
        # some 280 bytes, whatever its wire size).
        held = sc.get("paths", 0) * PATH_BYTES if sc["command"] in ("decode", "decode-raw", "encode") else 0
        bound_kib = (max(4 * size, size + held) + opts.rss_slack) // KIB
        if oc.rss_kib > bound_kib:
            f.add("memory", "peak RSS %d KiB for an input of %d bytes (bound %d KiB)"
                  % (oc.rss_kib, size, bound_kib))
        cpu_bound = opts.cpu_slack + size * opts.cpu_per_byte
        if oc.cpu > cpu_bound:
            f.add("time", "%.2f s of CPU for an input of %d bytes (bound %.2f s)" % (oc.cpu, size, cpu_bound))
    if oc.timed_out or any(k == "crash" for k, _ in f.items):
        return f
    signalled = oc.signal is not None
    after = rd.snapshot()
    before = state["before"]
    trace_warning = sc.get("env_trace") is not None
    lines = oc.stderr.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    if trace_warning and lines and lines[0].startswith(b"tavk:"):
        kernel_line = lines.pop(0)
        if not line_is_clean(kernel_line):
            f.add("message", "the kernel's warning is not escaped: %r" % kernel_line[:200])
    # --- the outcome in the absence of a fault
    ok = oc.status == 0
    reader_left = fault[0] == "reader-leaves"
    if reader_left and oc.status == 1 and not lines:
        pass  # a broken pipe ends the run quietly
    elif not signalled and not ok:
        expect_lines = 1
        if oc.status == 2 and len(lines) == 2 and lines[1].startswith(b"Run with --help"):
            expect_lines = 2
        if len(lines) != expect_lines or not oc.stderr.endswith(b"\n"):
            f.add("message", "status %d with %d lines on standard error: %r"
                  % (oc.status, len(lines), oc.stderr[:300]))
        for ln in lines:
            if not line_is_clean(ln):
                f.add("message", "a message line that is not escaped: %r" % ln[:300])
                break
        if lines and oc.status != 2 and not lines[0].startswith(b"tavix: "):
            f.add("message", "a message that does not begin with 'tavix: ': %r" % lines[0][:200])
    elif ok and lines:
        f.add("message", "status 0 with text on standard error: %r" % oc.stderr[:300])
    harmless = fault[0] == "signal" and fault[1] in SIGNALS_HARMLESS + ["SIGSTOP"]
    clean_run = fault[0] is None or harmless or fault[0] == "ignored-sigpipe"
    target = sc.get("target")
    if sc["valid"] and clean_run and sc["channel"] != "closed-stdin" and not signalled:
        refused_target = target in TARGETS_REFUSED
        if not ok and not refused_target and not may_refuse(sc, state) and not sc.get("second_input") \
                and sc.get("stdout") != "dev-full":
            f.add("refused", "valid input refused with status %d: %r" % (oc.status, oc.stderr[:300]))
    # /dev/full takes a capture of no records: refused only what has bytes
    nothing = target == "dev-full" and (sc.get("expect_capture") or [None])[0] in (None, 0)
    if target in TARGETS_REFUSED and ok and not nothing:
        f.add("false-success", "encode -o %s ended with status 0" % target)
    if sc.get("stdout") == "dev-full" and ok and sc["input_size"] > 0:
        f.add("false-success", "status 0 with standard output on /dev/full")
    if sc["channel"] == "closed-stdin" and ok and sc["input_kind"] == "json":
        pass  # a closed standard input reads as empty or fails; both are fine
    # --- files: unchanged on failure; on success only the target
    changed = diff_snapshots(before, after)
    tfile = state.get("target_file")
    trel = rd.key(tfile) if tfile else None
    leftovers = [c for c in changed if c[0] == "new" and c[1] != trel]
    others = [c for c in changed if c[1] != trel and c[0] != "new"]
    for c in others:
        f.add("file-changed", "%s %s" % c)
    for c in leftovers:
        if os.path.basename(c[1]) == ".filler":
            continue
        if signalled and oc.signal == signal.SIGKILL and not state["tmpfile_offered"]:
            continue
        if signalled and oc.signal == signal.SIGKILL and whole_capture(env, sc, rd, c[1]):
            # Killed between naming the finished file and renaming it over
            # the target: a link cannot replace a name, so this moment is
            # there even with O_TMPFILE; the file is then the whole capture.
            continue
        f.add("leftover", "%s left behind (%s)" % (c[1], "SIGKILL" if oc.signal == signal.SIGKILL
                                                   else oc.sent or "status %s" % oc.status))
    target_changed = trel is not None and any(c[1] == trel for c in changed)
    if sc["command"] == "encode":
        check_encode(env, sc, oc, state, f, ok, signalled, target_changed, tfile)
        check_permissions(env, sc, oc, state, f)
    else:
        check_decode(env, sc, oc, state, f, ok, signalled)
    return f


def may_refuse(sc, state):
    """The target may be refused for what is around it: the shell is refused
    too, or the directory's names cannot be replaced."""
    oracle = state.get("oracle")
    return oracle is not None and (not oracle["allowed"] or sc["perm"]["dir"] in DIR_KINDS_FIXED)


def check_permissions(env, sc, oc, state, f):
    """The shell as the oracle: what its `>` refuses the tool refuses, and a
    file the tool replaced or made has the owner, group, mode, ACLs and user
    attributes that the shell's twin has."""
    oracle = state.get("oracle")
    if oracle is None:
        return
    if [read_sysctl(n) for n in PROTECTIONS] != oracle["protections"]:
        return  # changed under the run (by another harness of this machine): no oracle
    ok = oc.status == 0
    if not oracle["allowed"] and ok and not oracle["read_only"]:
        f.add("permission", "the shell's > is refused here (%s), but encode -o ended with status 0"
              % oracle["why"])
        return
    tfile = state.get("target_file")
    if not ok or oracle.get("meta") is None or tfile is None or not os.path.isfile(tfile):
        return
    got, want = file_meta(tfile), oracle["meta"]
    for key in ("uid", "gid"):
        if got[key] != want[key]:
            f.add("permission", "the target's %s is %d, the shell's > gives %d" % (key, got[key], want[key]))
    # Without CAP_FSETID the shell's write clears the set-ID bits; the tool
    # keeps them (the mode check of the replaced file says so).
    mask = 0o7777 if env.opts.root else 0o1777
    if got["mode"] & mask != want["mode"] & mask:
        f.add("permission", "the target's mode is %o, the shell's > gives %o" % (got["mode"], want["mode"]))
    if got["attrs"] != want["attrs"]:
        acl = any(k.startswith("system.") for k in set(got["attrs"]) ^ set(want["attrs"])) or any(
            got["attrs"].get(k) != v for k, v in want["attrs"].items() if k.startswith("system."))
        detail = "ACL %s, the shell's > gives %s" % (show_acl(tfile), show_acl(oracle["file"])) if acl else \
            "user attributes %s, the shell's > gives %s" % (
                sorted((k, v) for k, v in got["attrs"].items() if k.startswith("user.")),
                sorted((k, v) for k, v in want["attrs"].items() if k.startswith("user.")))
        f.add("permission", "the target's " + detail)


def whole_capture(env, sc, rd, key):
    """The file under `key` is the whole capture of the run's input."""
    label, _, rel = key.partition("/")
    path = os.path.join(rd.roots()[label], rel)
    exp = sc.get("expect_capture")
    if exp is not None:
        return list(file_digest(path)) == exp
    g = Findings()
    capture_checks(env, sc, path, g, "the temporary file", rd.drv)
    return not g


def diff_snapshots(before, after):
    out = []
    for k, v in after.items():
        if k not in before:
            out.append(("new", k))
        elif before[k] != v:
            out.append(("changed", k))
    for k in before:
        if k not in after:
            out.append(("gone", k))
    return out


def capture_checks(env, sc, path, f, what, drv):
    """A capture the tool wrote: decode --json gives it back through encode,
    byte for byte; equal to the driver's own encoding where it has one."""
    path = os.fsdecode(path)
    size, digest = file_digest(path)
    exp = sc.get("expect_capture")
    if exp is not None and [size, digest] != exp:
        f.add("output-not-whole",
              "%s: %d bytes, not the %d bytes of the records' capture" % (what, size, exp[0]))
        return
    if size > 64 * MIB:
        return
    j = os.path.join(drv, "check.jsonl")
    rc, err = run_quiet(env, [b"decode", b"--json", os.fsencode(path)], j)
    if rc != 0:
        f.add("round-trip", "%s does not decode: %r" % (what, err[:300]))
        return
    back = os.path.join(drv, "check.tav")
    rc, err = run_quiet(env, [b"encode", b"-o", os.fsencode(back), os.fsencode(j)])
    if rc != 0:
        f.add("round-trip", "%s decodes to JSON that encode refuses: %r" % (what, err[:300]))
        return
    if file_digest(back) != (size, digest):
        f.add("round-trip", "%s: decode --json and encode give other bytes" % what)


def strip_file(path, head, foot, dst):
    """Copies path to dst without the bytes the driver wrote around the run;
    False when they are not there as written."""
    size = os.path.getsize(path)
    if size < len(head) + len(foot):
        return False
    with open(path, "rb") as src, open(dst, "wb") as out:
        if src.read(len(head)) != head:
            return False
        left = size - len(head) - len(foot)
        while left > 0:
            c = src.read(min(MIB, left))
            out.write(c)
            left -= len(c)
        return src.read() == foot


def prefix_equal(recipe, path):
    """The file holds the first bytes of the recipe."""
    with open(path, "rb") as f:
        for chunk in recipe.chunks():
            got = f.read(len(chunk))
            if got != chunk[:len(got)]:
                return False
            if len(got) < len(chunk):
                return f.read(1) == b""
        return f.read(1) == b""


def scan_lines(path, clean):
    """The number of lines of a file, whether it ends with a line end, and
    the first line that is not clean (when asked, for files of up to 16 MiB)."""
    size = os.path.getsize(path)
    count, last, bad = 0, b"\n", None
    if clean and size <= 16 * MIB:
        data = read_file(path)
        lines = data.split(b"\n")
        count = len(lines) - 1
        for ln in lines[:-1]:
            if not line_is_clean(ln):
                bad = ln
                break
        return count, data.endswith(b"\n") or not data, bad, set(lines[:-1]) if size <= MIB else None
    with open(path, "rb") as f:
        while True:
            c = f.read(MIB)
            if not c:
                break
            count += c.count(b"\n")
            last = c[-1:]
    return count, last == b"\n" or size == 0, None, None


POSITION = re.compile(rb":(\d+):(\d+): (?:malformed JSON|record #)")
LINE = re.compile(rb": record #\d+ \(line (\d+)\)")
OFFSET = re.compile(rb": record #\d+ at byte (\d+)")
# The reader found the text's end (not "expected the end of the text").
AT_END = re.compile(rb"malformed JSON: the end of the text")


def check_position(sc, oc, state, f):
    """A place a message names lies within the input."""
    recipe = state["recipe"]
    m = POSITION.search(oc.stderr)
    if m and recipe.size <= 16 * MIB:
        line, col = int(m.group(1)), int(m.group(2))
        lines = recipe.bytes().split(b"\n")
        if line < 1 or line > len(lines) or col < 1 or col > len(lines[line - 1]) + 1:
            that = ", that one of %d bytes" % len(lines[line - 1]) if 1 <= line <= len(lines) else ""
            f.add("position", "line %d, column %d is not within the input (%d lines%s)"
                  % (line, col, len(lines), that))
        elif AT_END.search(oc.stderr) and not at_or_after_last(lines, line, col):
            f.add("position", "the end of the input placed at line %d, column %d, before its last byte that "
                  "is not a space" % (line, col))
    m = LINE.search(oc.stderr)
    if m and recipe.size <= 16 * MIB:
        line = int(m.group(1))
        if line < 1 or line > recipe.bytes().count(b"\n") + 1:
            f.add("position", "line %d is not within the input" % line)
    m = OFFSET.search(oc.stderr)
    if m and int(m.group(1)) > recipe.size:
        f.add("position", "byte %s is past the input's %d bytes" % (m.group(1).decode(), recipe.size))


def at_or_after_last(lines, line, col):
    """(line, col) is at or after the last byte that is not whitespace, the
    column counted in bytes or in characters."""
    for n in range(len(lines), 0, -1):
        text = lines[n - 1].rstrip(b" \t\r\n")
        if text:
            break
    else:
        return True
    if line != n:
        return line > n
    byte_col = len(text)
    char_col = len(text.decode("utf-8", "replace"))
    return col >= min(byte_col, char_col)


def check_bom_forms(env, sc, oc, f):
    rd_drv = os.path.join(env.base, "run", "drv")
    statuses = {"this form": oc.status}
    for i, alt in enumerate(sc.get("bom_alternatives") or []):
        p = os.path.join(rd_drv, "bom-%d.json" % i)
        Recipe.from_json(alt).write(p)
        out = os.fsencode(os.path.join(rd_drv, "bom.tav"))
        statuses["form %d" % i], _ = run_quiet(env, [b"encode", b"-o", out, os.fsencode(p)])
    if len(set(statuses.values())) != 1:
        f.add("inconsistent", "a byte order mark before the same records in other forms: %s" % statuses)


def check_encode(env, sc, oc, state, f, ok, signalled, target_changed, tfile):
    rd = state["rd"]
    fault = sc["fault"] or [None]
    if not signalled and oc.status == 1:
        check_position(sc, oc, state, f)
    if sc.get("bom_alternatives") and not signalled and oc.status in (0, 1) and fault[0] is None \
            and sc["channel"] != "closed-stdin" and sc.get("target") in TARGETS_VALID \
            and not may_refuse(sc, state):
        check_bom_forms(env, sc, oc, f)
    target = sc.get("target")
    body = os.path.join(rd.drv, "capture-from-stdout")
    header = state["stdout_header"]
    if not strip_file(state["stdout_path"], header, b"footer\n" if header else b"", body):
        f.add("data-loss", "standard output lost what the caller wrote around the run: %r"
              % read_file(state["stdout_path"], 100))
        return
    term = os.path.join(rd.drv, "terminal")
    if state.get("terminal") or state.get("pty_stdout"):
        if os.path.exists(term) and os.path.getsize(term):
            f.add("terminal", "%d bytes reached a terminal" % os.path.getsize(term))
        if ok:
            f.add("terminal", "encode to a terminal ended with status 0")
    to_stdout = target in (None, "stdout", "dash") or state.get("via_stdout")
    if to_stdout and (sc["fault"] or [None])[0] == "reader-leaves":
        return  # what standard output got is cut where its reader left
    if not to_stdout and os.path.getsize(body):
        f.add("wrong-place",
              "%d bytes on standard output though -o names %s" % (os.path.getsize(body), target))
    if signalled or not ok:
        if target_changed and signalled:
            # ended after the rename: the target must be the whole capture
            check_target_file(env, sc, state, f, tfile)
        elif target_changed:
            f.add("target-changed", "the target changed though the run failed (status %s)" % oc.status)
        if "target_stream" in state and not signalled:
            stream = state["target_stream"]
            h = state["target_header"]
            foot = b"footer\n" if "footer_fd" in state else b""
            if not strip_file(stream, h, foot, os.path.join(rd.drv, "capture-from-stream")):
                f.add("data-loss", "the file behind %s lost what the caller wrote" % target)
        return
    if state.get("terminal") or state.get("pty_stdout"):
        return
    # success
    if to_stdout:
        capture_checks(env, sc, body, f, "standard output", rd.drv)
    elif "target_stream" in state:
        stream = state["target_stream"]
        h = state["target_header"]
        foot = b"footer\n" if "footer_fd" in state else b""
        p = os.path.join(rd.drv, "capture-from-stream")
        if not strip_file(stream, h, foot, p):
            f.add("data-loss",
                  "the file behind %s lost what the caller wrote: %r" % (target, read_file(stream, 100)))
            return
        capture_checks(env, sc, p, f, target, rd.drv)
    elif tfile is not None:
        check_target_file(env, sc, state, f, tfile)


def check_target_file(env, sc, state, f, tfile):
    if not os.path.lexists(tfile):
        f.add("output-missing", "status 0 but %s does not exist" % os.fsdecode(tfile))
        return
    st = os.lstat(tfile)
    if not stat.S_ISREG(st.st_mode):
        f.add("output-missing", "%s is not a regular file" % os.fsdecode(tfile))
        return
    if "target_mode" in state and stat.S_IMODE(st.st_mode) != state["target_mode"]:
        f.add("mode", "the target's mode %o became %o" % (state["target_mode"], stat.S_IMODE(st.st_mode)))
    if state["target_kind"] in TARGETS_LINKED:
        link = state["link"]
        if not os.path.islink(link):
            f.add("symlink", "the symlink was replaced by a file")
    capture_checks(env, sc, tfile, f, "the target", state["rd"].drv)


def record_number(stderr):
    m = stderr.find(b": record #")
    if m < 0:
        return None
    digits = b""
    for c in stderr[m + 10:m + 30]:
        if not 48 <= c <= 57:
            break
        digits += bytes([c])
    return int(digits) if digits else None


def visible(json_lines):
    """The records as the text form shows them: the dump leaves out an
    activity key that is null (no name, a null ATID or the kind 0)."""
    out = set()
    for line in json_lines:
        rec = json.loads(line)
        ak = rec.get("activityKey") or {}
        if not ak.get("fullName") or ak.get("atid", {}).get("oid") == "0" * 32 or ak.get("kind") == 0:
            rec.pop("activityKey", None)
        out.add(json.dumps(rec, sort_keys=True))
    return out


def check_decode(env, sc, oc, state, f, ok, signalled):
    rd = state["rd"]
    if sc.get("stdout") == "dev-full" or signalled:
        return
    out = os.path.join(rd.drv, "decoded")
    header = state["stdout_header"]
    if not strip_file(state["stdout_path"], header, b"footer\n" if header else b"", out):
        f.add("data-loss", "standard output lost what the caller wrote around the run")
        return
    cmd = sc["command"]
    fault = sc["fault"] or [None]
    if fault[0] == "reader-leaves":
        return  # what standard output got is cut where its reader left
    count, ends, bad, _ = scan_lines(out, cmd in ("decode", "items"))
    write_fault = fault[0] in ("fsize", "fullfs", "as")
    if cmd != "decode-raw" and not ends and not write_fault:
        f.add("output-not-whole", "the output does not end with a line end")
    if bad is not None:
        f.add("text-escape", "a text line with a control byte or invalid UTF-8: %r" % bad[:200])
    if sc.get("second_input"):
        return
    recipe = state["recipe"]
    if sc["valid"] and ok and cmd in ("decode", "decode-json") and count != sc["records"]:
        f.add("output-not-whole", "%d lines for %d records" % (count, sc["records"]))
    if oc.status == 1:
        check_position(sc, oc, state, f)
    if fault[0] == "as" and oc.status == 1 and sc.get("before_big") and b"out of memory" in oc.stderr \
            and cmd in ("decode", "decode-json") and count < sc["before_big"]:
        f.add("lost-records", "out of memory with %d records written of the %d before the big one"
              % (count, sc["before_big"]))
    rec_no = record_number(oc.stderr)
    if not ok and rec_no is not None and cmd in ("decode", "decode-json") and count != rec_no - 1:
        f.add("lost-records", "the message names record #%d but %d whole records were written"
              % (rec_no, count))
    whole_lines = ok or oc.status == 1 and not write_fault
    if cmd == "decode-json" and os.path.getsize(out) <= 64 * MIB and whole_lines:
        # every line written, before a failure too, is a whole record, and
        # together they encode to the start of the input
        back = os.path.join(rd.drv, "back.tav")
        rc, err = run_quiet(env, [b"encode", b"-o", os.fsencode(back), os.fsencode(out)])
        if rc != 0 and os.path.getsize(out):
            f.add("round-trip", "decode --json wrote JSON that encode refuses: %r" % err[:300])
        elif rc == 0:
            size, _ = file_digest(back)
            if not recipe.has_hole() and not prefix_equal(recipe, back) and not (ok and size == recipe.size):
                f.add("round-trip", "the records written encode to bytes that are not the start of the input")
            elif ok and size != recipe.size:
                f.add("round-trip", "status 0, but the records written encode to %d of the %d bytes"
                      % (size, recipe.size))
    # The forms agree, and the text form tells records apart.
    if fault[0] is None and sc["input_size"] <= 4 * MIB and sc["channel"] != "closed-stdin" \
            and oc.status in (0, 1) and sc["seed"] % 2 == 0:
        inp_path = os.path.join(rd.drv, "consistency.tav")
        recipe.write(inp_path)
        statuses, outs = {}, {}
        for form, args in (("decode", [b"decode"]), ("decode-json", [b"decode", b"--json"]),
                           ("decode-raw", [b"decode", b"--raw"]), ("items", [b"items"])):
            if form == cmd:
                statuses[form] = oc.status
                outs[form] = out
                continue
            o = os.path.join(rd.drv, "form-" + form)
            statuses[form], _ = run_quiet(env, args + [os.fsencode(inp_path)], o)
            outs[form] = o
        if len(set(statuses.values())) != 1:
            f.add("inconsistent", "the forms disagree on one capture: %s" % statuses)
        elif statuses["decode"] == 0:
            jn, _, _, jset = scan_lines(outs["decode-json"], True)
            tn, _, _, tset = scan_lines(outs["decode"], True)
            if jn != tn:
                f.add("inconsistent", "decode wrote %d lines, decode --json %d" % (tn, jn))
            elif jset is not None and tset is not None and len(visible(jset)) != len(tset):
                f.add("text-ambiguous", "two different records print the same text line")


# ---------------------------------------------------------------------------
# Driving many runs


def reproduce_command(opts, seed=None, case=None):
    tav = opts.tavix_given or opts.tavix
    base = "scripts/torture --tavix %s --no-cases" % tav
    if opts.sanitized:
        base += " --sanitized"
    if case:
        return "%s --case %s" % (base, case)
    return "%s --seed %d --runs 1" % (base, seed)


_ENV = None
_SLOT = None


PROTECTIONS = ["fs.protected_symlinks", "fs.protected_regular"]


def sysctl_path(name):
    return "/proc/sys/" + name.replace(".", "/")


def read_sysctl(name):
    try:
        with open(sysctl_path(name)) as fh:
            return fh.read().strip()
    except OSError:
        return None


def write_sysctl(name, value):
    try:
        with open(sysctl_path(name), "w") as fh:
            fh.write(value + "\n")
        return True
    except OSError:
        return False


def protections_on(opts):
    """As root: fs.protected_symlinks and fs.protected_regular set to 1 for
    the run (they are machine-wide); returns what to restore. As a user they
    are left as they are."""
    saved = {}
    if not opts.root:
        return saved
    for name in PROTECTIONS:
        old = read_sysctl(name)
        if old is not None and old != "1" and write_sysctl(name, "1"):
            saved[name] = old
    return saved


def protections_restore(saved):
    for name, old in saved.items():
        if not write_sysctl(name, old):
            print("torture: cannot restore %s to %s" % (name, old), file=sys.stderr, flush=True)
    saved.clear()


def probe_features(opts, base):
    """What this machine and user let a run set up: files of another user,
    ACLs, user attributes, chattr flags."""
    opts.root = os.geteuid() == 0
    try:
        pw = pwd.getpwnam("nobody")
        opts.other_uid, opts.other_gid = pw.pw_uid, pw.pw_gid
    except KeyError:
        opts.other_uid = opts.other_gid = 65534
    probe = os.path.join(base, "probe-file")
    open(probe, "wb").close()
    opts.acl = False
    if shutil.which("setfacl") and shutil.which("getfacl"):
        try:
            setfacl(["-m", "u:%d:r--" % opts.other_uid], probe)
            opts.acl = "system.posix_acl_access" in os.listxattr(probe)
        except OSError:
            pass
    try:
        os.setxattr(probe, "user.probe", b"1")
        opts.xattr = True
    except OSError:
        opts.xattr = False
    os.unlink(probe)
    opts.chattr = False
    if opts.root and shutil.which("chattr"):
        d = os.path.join(base, "probe-dir")
        os.mkdir(d)
        try:
            chattr("+a", d)
            chattr("-a", d)
            opts.chattr = True
        except OSError:
            pass
        os.rmdir(d)


def worker_init(opts, base):
    global _ENV, _SLOT
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    os.umask(0o022)
    # A worker is replaced now and then (so that its own peak memory stays
    # low, which the children's RSS is measured against); it takes the first
    # slot no living worker holds.
    for i in range(opts.jobs):
        fd = os.open(os.path.join(base, "slot%d.lock" % i), os.O_RDWR | os.O_CREAT, 0o644)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            os.close(fd)
            continue
        _SLOT = fd
        _ENV = Env(opts, base, i)
        return
    raise RuntimeError("no free slot")


def one_run(job):
    kind, value = job
    env = _ENV
    try:
        if kind == "seed":
            sc = draw(value, env.opts)
        else:
            with open(value) as fcase:
                sc = Scenario(json.load(fcase))
        if env.opts.sanitized and Recipe.from_json(sc["input"]).has_hole():
            return kind, value, None, None, None  # 4 GiB under a sanitizer: not on a shared machine
        why = unmet(sc, env.opts)
        if why:
            return kind, value, None, None, "skipped: " + why
        began = time.monotonic()
        try:
            oc, state = execute(env, sc)
            f = check(env, sc, oc, state)
        finally:
            release_flags(env)
        summary = (oc.status, oc.signal and signal.Signals(oc.signal).name, round(oc.cpu, 3), oc.rss_kib,
                   time.monotonic() - began, sc["size_class"])
        if f:
            return kind, value, f.items, sc, summary
        return kind, value, None, None, summary
    except Exception:
        return kind, value, [("driver", traceback.format_exc())], None, None


def unmet(sc, opts):
    """What a scenario needs that this machine or user cannot give (a kept
    case drawn elsewhere): it is skipped with this reason."""
    fault = (sc.get("fault") or [None])[0]
    if fault in ("fullfs", "rofs") and not opts.tmpfs:
        return "needs a small tmpfs, which cannot be mounted here"
    if (sc.get("target") or "").startswith("pty-") or sc.get("stdout") == "pty":
        if not opts.pty:
            return "needs a pseudo-terminal, which cannot be opened here"
    perm = sc.get("perm")
    if perm:
        if "other" in (perm["owner"], perm["link_owner"], perm["dir_owner"]) \
                or perm["dir_owner"] == "other-group":
            if not opts.root:
                return "needs files of another user, which only root can make"
        if perm["dir"] in DIR_KINDS_FIXED and not opts.chattr:
            return "needs chattr +a and +i (root, and a file system that has them)"
        if (perm["acl"] or perm["default_acl"]) and not opts.acl:
            return "needs ACLs (setfacl, and a file system that has them)"
        if perm["xattrs"] and not opts.xattr:
            return "needs user attributes, which this file system refuses"
    return None


def describe(sc):
    if sc is None:
        return ""
    fault = sc["fault"]
    return "%s of %s input (%d bytes%s) by %s%s%s" % (
        sc["command"], "valid" if sc["valid"] else "altered", sc["input_size"],
        ", " + ",".join(sc["mutations"][:3]) if sc["mutations"] else "", sc["channel"],
        ", -o " + str(sc["target"]) if sc.get("target") else "",
        ", fault " + ",".join(str(x) for x in fault[:2]) if fault else "")


def save_scenario(opts, sc, name):
    os.makedirs(opts.findings, exist_ok=True)
    p = os.path.join(opts.findings, name + ".json")
    with open(p, "w") as fh:
        json.dump(sc, fh)
    return p


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--tavix", required=True, help="the tavix binary to run")
    ap.add_argument("--runs", type=int, default=1000, help="how many runs (default 1000)")
    ap.add_argument("--seconds", type=float, default=None, help="stop starting runs after this long")
    ap.add_argument("--seed", type=int, default=None, help="the first run's seed (default: from the clock)")
    ap.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1), help="runs at a time")
    ap.add_argument("--cases", default=None, help="a directory of kept scenarios, replayed first")
    ap.add_argument("--case", action="append", default=[],
                    help="replay this kept scenario (a .json file) and nothing else")
    ap.add_argument("--no-cases", action="store_true", help="do not replay the kept cases")
    ap.add_argument("--findings", default=None, help="where failing scenarios are saved")
    ap.add_argument("--sanitized", action="store_true",
                    help="the tool is built with sanitizers: no ulimit -v, no bounds, no SEGV sent")
    ap.add_argument("--no-tmpfs", action="store_true", help="never mount a small tmpfs")
    ap.add_argument("--timeout", type=float, default=60.0, help="seconds before a run is a hang")
    ap.add_argument("--keep-going", action="store_true",
                    help="go on after 20 failing runs (by default the harness stops there)")
    ap.add_argument("--quiet", action="store_true", help="no progress line every 1000 runs")
    opts = ap.parse_args(argv)
    opts.tavix_given = opts.tavix
    opts.tavix = os.path.abspath(opts.tavix)
    if not os.access(opts.tavix, os.X_OK):
        print("torture: %s: not an executable" % opts.tavix, file=sys.stderr)
        return 2
    if opts.seed is None:
        opts.seed = int(time.time() * 1000) % 1000000000
    opts.rss_slack = 24 * MIB
    opts.cpu_slack = 1.0
    opts.cpu_per_byte = 40e-9  # 25 MB/s, ten times slower than the tool is
    opts.limit_as = not opts.sanitized
    opts.sparse = not opts.sanitized  # a sanitizer's shadow memory wants no ulimit -v
    opts.pty = True
    try:
        m, s = os.openpty()
        os.close(m)
        os.close(s)
    except OSError:
        opts.pty = False
    base = tempfile.mkdtemp(prefix="tavix-torture-")
    findings_dir = opts.findings or os.path.join(base, "findings")
    opts.findings = findings_dir
    # A small tmpfs per worker, where mounting is allowed; else no full disk.
    opts.tmpfs = False
    mounts = []
    if not opts.no_tmpfs:
        probe = os.path.join(base, "probe")
        if try_mount_tmpfs(probe, 64 * KIB):
            unmount(probe)
            opts.tmpfs = True
    if opts.tmpfs:
        for i in range(opts.jobs):
            p = os.path.join(base, "fs%d" % i)
            if try_mount_tmpfs(p, 4 * MIB):
                mounts.append(p)
            else:
                opts.tmpfs = False
    jobs = []
    cases = list(opts.case)
    if opts.cases and os.path.isdir(opts.cases) and not opts.case and not opts.no_cases:
        cases += sorted(os.path.join(opts.cases, n) for n in os.listdir(opts.cases) if n.endswith(".json"))
    for c in cases:
        jobs.append(("case", os.path.abspath(c)))
    only_cases = bool(opts.case)
    if not only_cases:
        jobs += [("seed", opts.seed + i) for i in range(opts.runs)]
    probe_features(opts, base)

    # The protections are machine-wide: set for the run, restored at its end
    # and on SIGINT or SIGTERM.
    def stop(signum, frame):
        raise KeyboardInterrupt(signum)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    protections = protections_on(opts)
    print("torture: %s, seed %d, %d runs%s, %d kept cases, %d at a time; full disk %s"
          % (opts.tavix, opts.seed, 0 if only_cases else opts.runs,
             " (at most %.0f s)" % opts.seconds if opts.seconds else "", len(cases), opts.jobs,
             "on a tmpfs" if opts.tmpfs else "not tried (no mount)"), flush=True)
    print("torture: as %s; %s; another user's files %s, ACLs %s, user attributes %s, chattr %s" % (
        "root" if opts.root else "uid %d" % os.geteuid(),
        ", ".join("%s=%s" % (n, read_sysctl(n)) for n in PROTECTIONS)
        + (" (set for the run)" if protections else " (as they are)"),
        *("yes" if x else "no" for x in (opts.root, opts.acl, opts.xattr, opts.chattr))), flush=True)
    start = time.monotonic()
    done = 0
    failed = []
    skipped = 0
    skips = {}  # the reason: the runs skipped for it
    statuses = {}
    times = {}
    pool = None
    stopped = None
    try:
        pool = multiprocessing.get_context("fork").Pool(opts.jobs, worker_init, (opts, base),
                                                        maxtasksperchild=200)
        it = pool.imap_unordered(one_run, jobs, chunksize=4)
        for kind, value, items, sc, summary in it:
            done += 1
            if isinstance(summary, str):
                skipped += 1
                name = os.path.basename(str(value))[:-5] if kind == "case" else "seed %s" % value
                skips.setdefault(summary, []).append(name)
            elif summary:
                key = "status %s" % summary[0] if summary[1] is None else summary[1]
                statuses[key] = statuses.get(key, 0) + 1
                t = times.setdefault(summary[5], [0, 0.0])
                t[0] += 1
                t[1] += summary[4]
            if items:
                name = ("seed-%d" % value) if kind == "seed" else os.path.basename(value)[:-5]
                saved = save_scenario(opts, sc, name) if sc is not None else None
                failed.append((kind, value))
                print("FAIL %s %s: %s" % (kind, value, describe(sc)), flush=True)
                for inv, detail in items:
                    print("  %s: %s" % (inv, detail.rstrip()), flush=True)
                print("  reproduce: %s" % reproduce_command(opts, value if kind == "seed" else None,
                                                             value if kind == "case" else None), flush=True)
                if saved:
                    print("  kept as %s" % saved, flush=True)
                if not opts.keep_going and len(failed) >= 20:
                    print("torture: stopping after 20 failing runs", flush=True)
                    break
            if not opts.quiet and done % 1000 == 0:
                print("torture: %d runs, %d failed, %.0f s" % (done, len(failed), time.monotonic() - start),
                      flush=True)
            if opts.seconds and time.monotonic() - start > opts.seconds:
                break
    except KeyboardInterrupt as e:
        stopped = e.args[0] if e.args else signal.SIGINT
        print("torture: stopped by %s" % signal.Signals(stopped).name, flush=True)
    finally:
        if pool is not None:
            pool.terminate()
            pool.join()
        protections_restore(protections)
        signal.signal(signal.SIGTERM, signal.SIG_DFL)
        for m in mounts:
            unmount(m)
        if opts.chattr:
            # a worker stopped half-way may have left a flag
            subprocess.run(["chattr", "-R", "-f", "-a", "-i", base], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        if not failed:
            shutil.rmtree(base, ignore_errors=True)
        else:
            for name in os.listdir(base):
                if name != "findings":
                    shutil.rmtree(os.path.join(base, name), ignore_errors=True)
    elapsed = time.monotonic() - start
    for why, names in sorted(skips.items()):
        print("torture: %d %s (%s)" % (len(names), why, ", ".join(sorted(names))), flush=True)
    print("torture: %d runs in %.0f s, %d failed, %d skipped; outcomes: %s" % (
        done, elapsed, len(failed), skipped, ", ".join("%s %d" % kv for kv in sorted(statuses.items()))),
        flush=True)
    if not opts.quiet:
        print("torture: runs and seconds by size: %s" % ", ".join(
            "%s %d/%.1f s" % (k, v[0], v[1]) for k, v in sorted(times.items())))
    if failed:
        print("torture: failing scenarios kept in %s" % findings_dir)
    if stopped is not None:
        return 128 + stopped
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
