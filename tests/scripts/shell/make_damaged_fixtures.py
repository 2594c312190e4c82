#!/usr/bin/env python3
"""Writes the save files of the damaged_load script test (damaged_load.data/).

The save format: magic "QXSAVE\\r\\n", u32 version, u32 variable count, the variables
(u32 name length, name, value record), and a u32 CRC-32 of everything before it.
"""
import os
import struct
import zlib

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "damaged_load.data")
MAGIC = b"QXSAVE\r\n"


def dense_double(dims, values):
    rec = struct.pack("<BIBI", 0, 6, 0, len(dims)) + b"".join(struct.pack("<Q", d) for d in dims)
    return rec + b"".join(struct.pack("<d", v) for v in values)


def objects(class_name, saved_records):
    rec = struct.pack("<BI", 4, len(class_name)) + class_name.encode()
    rec += struct.pack("<IQQ", 2, 1, len(saved_records))
    return rec + b"".join(b"\x01" + r for r in saved_records)


def char_row(text):
    return struct.pack("<BIBIQQ", 0, 4, 0, 2, 1, len(text)) + b"".join(struct.pack("<H", ord(c)) for c in text)


def variable(name, record):
    return struct.pack("<I", len(name)) + name.encode() + record


def save_file(variables, version=1):
    body = MAGIC + struct.pack("<II", version, len(variables)) + b"".join(variables)
    return body + struct.pack("<I", zlib.crc32(body) & 0xFFFFFFFF)


good = save_file([variable("a", dense_double([1, 3], [1, 2, 3])), variable("b", dense_double([1, 1], [7]))])
files = {
    "good.dat": good,
    "empty.dat": b"",
    "notsave.dat": b"this is plain text, not a save file\n",
    "truncated.dat": good[: len(good) // 2],
    "flipped.dat": good[:40] + bytes([good[40] ^ 0x10]) + good[41:],
    "future.dat": save_file([variable("a", dense_double([1, 1], [1]))], version=2),
    # consistent checksums, inconsistent contents: only the bounds checks can catch these
    "oversized.dat": save_file([variable("a", dense_double([1000000, 1000000], [1]))]),
    "badtag.dat": save_file([variable("a", b"\x09")]),
    # a first variable that reads well, then a bad one: nothing may reach the workspace
    "halfbad.dat": save_file([variable("a", dense_double([1, 2], [9, 9])), variable("b", b"\x09")]),
    # objects: a class that does not exist, and a saved form that the class's load refuses
    "unknownclass.dat": save_file([variable("a", objects("no.Such", [dense_double([1, 1], [1])]))]),
    "badobject.dat": save_file([variable("a", objects("qxtest.Counter", [dense_double([1, 1], [1]), char_row("x")]))]),
    "shortname.dat": save_file([struct.pack("<I", 1000) + b"a"]),
    "extra.dat": save_file([variable("a", dense_double([1, 1], [1])) + b"\x00"]),
    "deepcell.dat": save_file([variable("a", (b"\x01" + struct.pack("<IQQ", 2, 1, 1)) * 100 + dense_double([1, 1], [1]))]),
}
os.makedirs(here, exist_ok=True)
for name, data in files.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
