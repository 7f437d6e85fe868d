#!/usr/bin/env python3
"""relay_firmware.py OUT VERSION REVISION SIZE

Writes a relay-board firmware image of SIZE bytes: the version record
(version and revision, unsigned 16-bit little-endian, then 4 unused bytes) at
its start and again as the trailer 10 bytes before its end, whose last 2
bytes are not examined; between them a fixed pseudo-random body, so that a
frame sent twice, dropped or out of order shows in the image received.
The default installation's "/usr/bin/basekelvra.bin" is one of these.
"""
import struct
import sys


def image(version, revision, size):
    if size < 18:
        raise ValueError("a firmware image holds its header and its trailer: at least 18 bytes")
    record = struct.pack("<HH4x", version, revision)
    body = bytearray()
    x = 0x2545F491
    while len(body) < size:
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        body.append((x >> 16) & 0xFF)
    body[0:8] = record
    body[size - 10:size - 2] = record
    body[size - 2:size] = b"\xff\xff"
    return bytes(body)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__.strip().splitlines()[0])
    out, version, revision, size = sys.argv[1], int(sys.argv[2], 0), int(sys.argv[3], 0), int(sys.argv[4], 0)
    with open(out, "wb") as f:
        f.write(image(version, revision, size))


if __name__ == "__main__":
    main()
