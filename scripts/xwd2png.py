#!/usr/bin/env python3
"""Converts a TrueColor X window dump (xwd) on standard input to a PNG file."""
import struct
import sys
import zlib


def main(out_path):
    data = sys.stdin.buffer.read()
    fields = struct.unpack(">25I", data[:100])
    header_size, version, pixmap_format, depth, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
    ncolors = fields[19]
    size = bits_per_pixel // 8
    if version != 7 or pixmap_format != 2 or size not in (3, 4):
        sys.exit("xwd2png: only 24- and 32-bit ZPixmap dumps are handled")
    offset = header_size + ncolors * 12
    order = "<" if byte_order == 0 else ">"

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    rs, gs, bs = shift(red_mask), shift(green_mask), shift(blue_mask)
    rows = bytearray()
    for y in range(height):
        start = offset + y * bytes_per_line
        rows.append(0)
        for x in range(width):
            raw = data[start + x * size: start + x * size + size]
            px = int.from_bytes(raw, "little" if order == "<" else "big")
            rows += bytes(((px >> rs) & 255, (px >> gs) & 255, (px >> bs) & 255))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
           + chunk(b"IEND", b""))
    with open(out_path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main(sys.argv[1])
