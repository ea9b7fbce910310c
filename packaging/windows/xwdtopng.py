#!/usr/bin/env python3
"""Writes the screen of an Xvfb started with -fbdir (an XWD file) as a PNG.

Usage: xwdtopng.py XVFB_SCREEN_FILE OUT.png [X Y WIDTH HEIGHT]

Only the standard library: Debian's Xvfb keeps its screen in that file, and
no image tool need be installed to take a picture of a Windows program that
runs on it under Wine.
"""
import struct
import sys
import zlib

HEADER_FIELDS = 25
TRUE_COLOR = 4


def read_screen(path):
    with open(path, "rb") as f:
        data = f.read()
    # The server writes the header in its own byte order; the header's size
    # is small, so the order that reads it small is the right one.
    order = ">" if struct.unpack_from(">I", data)[0] < 4096 else "<"
    h = struct.unpack_from(order + "%dI" % HEADER_FIELDS, data)
    header_size, depth, width, height = h[0], h[3], h[4], h[5]
    byte_order, bits_per_pixel, bytes_per_line = h[7], h[11], h[12]
    visual_class, ncolors = h[13], h[19]
    if bits_per_pixel != 32 or visual_class != TRUE_COLOR or depth < 24:
        sys.exit("xwdtopng: only 24/32-bit true-colour screens (start Xvfb with -screen 0 WxHx24)")
    start = header_size + ncolors * 12
    return data, start, width, height, bytes_per_line, byte_order


def main():
    if len(sys.argv) not in (3, 7):
        sys.exit(__doc__.strip().splitlines()[2])
    data, start, width, height, stride, byte_order = read_screen(sys.argv[1])
    x, y, w, hgt = (int(v) for v in sys.argv[3:7]) if len(sys.argv) == 7 else (0, 0, width, height)
    x, y = max(0, x), max(0, y)
    w, hgt = min(w, width - x), min(hgt, height - y)
    # Pixels are 32-bit words, blue in the lowest byte: BGRX in memory when
    # the server is little-endian (byte_order 0), XRGB otherwise.
    rows = bytearray()
    for row in range(y, y + hgt):
        line = data[start + row * stride + x * 4:start + row * stride + (x + w) * 4]
        rgb = bytearray(w * 3)
        if byte_order == 0:
            rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
        else:
            rgb[0::3], rgb[1::3], rgb[2::3] = line[1::4], line[2::4], line[3::4]
        rows += b"\0" + rgb

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", w, hgt, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(sys.argv[2], "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
