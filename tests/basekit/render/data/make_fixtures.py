#!/usr/bin/env python3
# Writes the small image fixtures of the bitmap tests (run once; the files
# are checked in). Every file holds the same 3 x 2 picture.
import struct

# (red, green, blue, alpha), rows top-down.
PIXELS = [[(255, 0, 0, 255), (0, 255, 0, 128), (0, 0, 255, 0)],
          [(10, 20, 30, 255), (255, 255, 255, 64), (1, 2, 3, 200)]]
W, H = 3, 2


def bgra_rows(bottom_up):
    rows = PIXELS[::-1] if bottom_up else PIXELS
    return b''.join(bytes((b, g, r, a)) for row in rows for (r, g, b, a) in row)


def bmp():
    # BITMAPV4 header with an alpha mask, 32 bits, bottom-up.
    data = bgra_rows(True)
    v4 = struct.pack('<IiiHHIIiiII', 108, W, H, 1, 32, 3, len(data), 2835, 2835, 0, 0)
    v4 += struct.pack('<IIII', 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    v4 += b'BGRs' + bytes(36) + bytes(12)
    head = struct.pack('<2sIHHI', b'BM', 14 + len(v4) + len(data), 0, 0, 14 + len(v4))
    return head + v4 + data


def tga():
    # Uncompressed true colour, 32 bits, 8 alpha bits, top-left origin.
    head = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, W, H, 32, 0x28)
    return head + bgra_rows(False)


def ico():
    # One 32-bit entry: a bitmap header of double height, the pixels
    # bottom-up, then the AND mask (rows padded to 4 bytes, bottom-up),
    # which makes the top-right pixel transparent.
    data = bgra_rows(True)
    mask = bytes((0, 0, 0, 0, 0x20, 0, 0, 0))
    bih = struct.pack('<IiiHHIIiiII', 40, W, H * 2, 1, 32, 0, len(data) + len(mask), 0, 0, 0, 0)
    image = bih + data + mask
    head = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', W, H, 0, 0, 1, 32, len(image), 6 + 16)
    return head + entry + image


def gif():
    # Palette red, green, blue, white; index 3 transparent. Pixels 0 1 3 / 2 0 1.
    indices = [0, 1, 3, 2, 0, 1]
    out = b'GIF89a' + struct.pack('<HHBBB', W, H, 0x81, 0, 0)
    out += bytes((255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255))
    out += bytes((0x21, 0xF9, 4, 0x01, 0, 0, 3, 0))
    out += b',' + struct.pack('<HHHHB', 0, 0, W, H, 0)
    # LZW with minimum code size 2: a clear code before every index keeps
    # the codes at 3 bits.
    codes = []
    for i in indices:
        codes += [4, i]
    codes.append(5)
    bits = 0
    n = 0
    stream = bytearray()
    for c in codes:
        bits |= c << n
        n += 3
        while n >= 8:
            stream.append(bits & 0xFF)
            bits >>= 8
            n -= 8
    if n:
        stream.append(bits & 0xFF)
    out += bytes((2, len(stream))) + bytes(stream) + b'\x00;'
    return out


for name, make in (('pixels.bmp', bmp), ('pixels.tga', tga), ('pixels.ico', ico), ('pixels.gif', gif)):
    with open(name, 'wb') as f:
        f.write(make())
