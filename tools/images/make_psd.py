#!/usr/bin/env python3
"""Writes the PSD test images of tests/data/image/psd/ and what the engine
must decode from them.

The files are built here byte by byte from pixel patterns, so the loader is
checked against a second, independent implementation of the format (writer
and PackBits encoder) rather than against itself.

Outputs, for every NAME.psd:
  NAME.expected         the merged image as the engine decodes it
                        (white matte removed for 4-channel files)
  NAME.nomatte.expected (4 channels) the merged image without matte removal
and for files with layers, NAME.layers.txt: one line per layer record,
  index<TAB>name<TAB>left<TAB>top<TAB>width<TAB>height<TAB>mode<TAB>opacity<TAB>dump
where dump is a .expected file name or "-" for a layer without pixels.

A .expected file is "VKEX", then width, height and pixel format as
little-endian 32-bit words, then the pixels: B, G, R, A bytes per pixel,
rows top to bottom.

Usage: make_psd.py OUTPUT_DIR
"""
import os
import struct
import sys

FORMAT_X8R8G8B8 = 1
FORMAT_A8R8G8B8 = 2


def packbits(row):
    """PackBits as Photoshop writes it: runs of 3 or more repeated bytes,
    literals of up to 128 bytes otherwise."""
    out = bytearray()
    i = 0
    n = len(row)
    while i < n:
        run = 1
        while i + run < n and run < 128 and row[i + run] == row[i]:
            run += 1
        if run >= 3:
            out.append((257 - run) & 0xFF)
            out.append(row[i])
            i += run
            continue
        start = i
        while i < n and i - start < 128:
            if i + 2 < n and row[i] == row[i + 1] == row[i + 2]:
                break
            i += 1
        out.append(i - start - 1)
        out += bytes(row[start:i])
    return bytes(out)


def planes_of(pixels, width, height, channels):
    """pixels: rows of (r, g, b, a) tuples -> channel planes R, G, B[, A]."""
    planes = []
    for c in range(channels):
        plane = bytearray()
        for y in range(height):
            for x in range(width):
                plane.append(pixels[y][x][c])
        planes.append(bytes(plane))
    return planes


def rows_of(plane, width, height):
    return [plane[y * width:(y + 1) * width] for y in range(height)]


def merged_image_data(pixels, width, height, channels, compression):
    planes = planes_of(pixels, width, height, channels)
    out = bytearray(struct.pack('>H', compression))
    if compression == 0:
        for plane in planes:
            out += plane
        return bytes(out)
    packed = [[packbits(row) for row in rows_of(plane, width, height)] for plane in planes]
    for channel in packed:
        for row in channel:
            out += struct.pack('>H', len(row))
    for channel in packed:
        for row in channel:
            out += row
    return bytes(out)


def layer_channel_data(plane, width, height, compression):
    out = bytearray(struct.pack('>H', compression))
    if compression == 0:
        out += plane
        return bytes(out)
    rows = [packbits(row) for row in rows_of(plane, width, height)]
    for row in rows:
        out += struct.pack('>H', len(row))
    for row in rows:
        out += row
    return bytes(out)


def pascal_name(name, pad_to):
    raw = bytes([len(name)]) + name
    while len(raw) % pad_to:
        raw += b'\0'
    return raw


class Layer:
    def __init__(self, name, left, top, width, height, blend, opacity, channel_ids, pixels, compression,
                 extra_blocks=b''):
        self.name = name
        self.left, self.top, self.width, self.height = left, top, width, height
        self.blend = blend
        self.opacity = opacity
        self.channel_ids = channel_ids  # e.g. [-1, 0, 1, 2]
        self.pixels = pixels  # rows of (r, g, b, a), or None for an empty layer
        self.compression = compression
        self.extra_blocks = extra_blocks

    def channel_plane(self, channel_id):
        index = 3 if channel_id == -1 else channel_id
        if channel_id < -1 or channel_id > 2:
            # A channel the engine ignores: any bytes.
            return bytes((x * 7) & 0xFF for x in range(self.width * self.height))
        plane = bytearray()
        for y in range(self.height):
            for x in range(self.width):
                plane.append(self.pixels[y][x][index])
        return bytes(plane)

    def channel_blobs(self):
        blobs = []
        for channel_id in self.channel_ids:
            if self.width > 0 and self.height > 0:
                blobs.append(layer_channel_data(self.channel_plane(channel_id), self.width, self.height,
                                                self.compression))
            else:
                blobs.append(struct.pack('>H', 0))
        return blobs

    def record(self, blobs):
        out = bytearray(struct.pack('>iiii', self.top, self.left, self.top + self.height, self.left + self.width))
        out += struct.pack('>H', len(self.channel_ids))
        for channel_id, blob in zip(self.channel_ids, blobs):
            out += struct.pack('>hI', channel_id, len(blob))
        out += b'8BIM' + self.blend + bytes([self.opacity, 0, 0, 0])
        extra = bytearray()
        extra += struct.pack('>I', 0)  # no layer mask
        extra += struct.pack('>I', 8) + b'\xff\xff\x00\x00\xff\xff\x00\x00'  # blending ranges
        extra += pascal_name(self.name, 4)
        extra += self.extra_blocks
        out += struct.pack('>I', len(extra)) + extra
        return bytes(out)


def layer_section(layers, negative_count):
    blobs = [layer.channel_blobs() for layer in layers]
    info = bytearray(struct.pack('>h', -len(layers) if negative_count else len(layers)))
    for layer, layer_blobs in zip(layers, blobs):
        info += layer.record(layer_blobs)
    for layer_blobs in blobs:
        for blob in layer_blobs:
            info += blob
    if len(info) % 2:
        info += b'\0'
    section = struct.pack('>I', len(info)) + info
    section += struct.pack('>I', 0)  # global layer mask info
    return struct.pack('>I', len(section)) + section


def image_resources():
    # One resource block (a made-up id) so that readers must skip by length.
    data = b'\x01\x02\x03'
    block = b'8BIM' + struct.pack('>H', 0x0FA0) + pascal_name(b'', 2) + struct.pack('>I', len(data)) + data + b'\0'
    return struct.pack('>I', len(block)) + block


def psd_file(width, height, channels, pixels, compression, layers=None, negative_count=False):
    out = bytearray(b'8BPS' + struct.pack('>H', 1) + b'\0' * 6)
    out += struct.pack('>HIIHH', channels, height, width, 8, 3)
    out += struct.pack('>I', 0)  # colour-mode data
    out += image_resources()
    out += layer_section(layers, negative_count) if layers else struct.pack('>I', 0)
    out += merged_image_data(pixels, width, height, channels, compression)
    return bytes(out)


def expected_dump(pixels, width, height, fmt):
    out = bytearray(b'VKEX' + struct.pack('<III', width, height, fmt))
    for y in range(height):
        for x in range(width):
            r, g, b, a = pixels[y][x]
            out += bytes([b, g, r, a if fmt == FORMAT_A8R8G8B8 else 255])
    return bytes(out)


def remove_matte(pixels):
    def trunc_div(n, d):
        q = abs(n) // d
        return q if n >= 0 else -q

    out = []
    for row in pixels:
        new_row = []
        for r, g, b, a in row:
            if 0 < a < 255:
                r, g, b = (max(0, min(255, trunc_div((v - 255) * 256, a) + 255)) for v in (r, g, b))
            new_row.append((r, g, b, a))
        out.append(new_row)
    return out


def pattern(width, height, seed, with_runs):
    """A deterministic pattern; with_runs makes long runs for PackBits."""
    rows = []
    state = seed
    for y in range(height):
        row = []
        for x in range(width):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            if with_runs and (x // 9 + y) % 2 == 0:
                r, g, b = 200, (y * 40) & 0xFF, 17
            else:
                r, g, b = (state >> 8) & 0xFF, (state >> 16) & 0xFF, (x * 13 + y * 7) & 0xFF
            alphas = (0, 255, 128, 1, 254, 77, (state >> 4) & 0xFF)
            a = alphas[(x + 3 * y) % len(alphas)]
            row.append((r, g, b, a))
        rows.append(row)
    return rows


def write(directory, name, data):
    with open(os.path.join(directory, name), 'wb') as f:
        f.write(data)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)

    # Merged images: 3 and 4 channels, raw and PackBits.
    for name, width, height, channels, compression, runs in (
            ('rgb_raw', 7, 5, 3, 0, False),
            ('rgb_packbits', 300, 6, 3, 1, True),
            ('rgba_raw', 9, 4, 4, 0, False),
            ('rgba_packbits', 150, 7, 4, 1, True)):
        pixels = pattern(width, height, width * 31 + channels, runs)
        write(out_dir, name + '.psd', psd_file(width, height, channels, pixels, compression))
        if channels == 3:
            write(out_dir, name + '.expected', expected_dump(pixels, width, height, FORMAT_X8R8G8B8))
        else:
            write(out_dir, name + '.expected', expected_dump(remove_matte(pixels), width, height, FORMAT_A8R8G8B8))
            write(out_dir, name + '.nomatte.expected', expected_dump(pixels, width, height, FORMAT_A8R8G8B8))

    # The matte example: alpha 128 keeps colour 255 and turns 128 into 1.
    matte = [[(255, 128, 0, 128), (10, 20, 30, 0), (10, 20, 30, 255)]]
    write(out_dir, 'matte.psd', psd_file(3, 1, 4, matte, 0))
    write(out_dir, 'matte.expected', expected_dump(remove_matte(matte), 3, 1, FORMAT_A8R8G8B8))

    # Layers: a normal 4-channel raw layer, a screen 3-channel PackBits layer
    # with an extra information block, an empty divider, a multiply layer
    # whose channels come in an unusual order with an ignored extra channel,
    # and an unknown blend key.
    width, height = 40, 30
    merged = pattern(width, height, 5, False)
    bottom = pattern(12, 8, 11, False)
    screen = pattern(64, 5, 12, True)
    multiply = pattern(5, 3, 13, False)
    dodge = pattern(2, 2, 14, False)
    luni = b'8BIM' + b'luni' + struct.pack('>I', 8) + struct.pack('>I', 2) + 'Sc'.encode('utf-16-be')
    layers = [
        Layer(b'bottom', 2, 3, 12, 8, b'norm', 255, [-1, 0, 1, 2], bottom, 0),
        Layer(b'screen layer', -4, 20, 64, 5, b'scrn', 128, [0, 1, 2], screen, 1, extra_blocks=luni),
        Layer(b'</Layer group>', 0, 0, 0, 0, b'pass', 255, [-1, 0, 1, 2], None, 0),
        Layer(b'mul', 30, 1, 5, 3, b'mul ', 0, [2, 5, -1, 1, 0], multiply, 1),
        Layer(b'dodge', 0, 0, 2, 2, b'div ', 51, [0, 1, 2, -1], dodge, 0),
    ]
    write(out_dir, 'layers.psd', psd_file(width, height, 4, merged, 1, layers, negative_count=True))
    write(out_dir, 'layers.expected', expected_dump(remove_matte(merged), width, height, FORMAT_A8R8G8B8))
    lines = []
    modes = {b'norm': 0, b'scrn': 4, b'mul ': 2}
    for index, layer in enumerate(layers):
        dump = '-'
        if layer.width > 0 and layer.height > 0:
            dump = 'layers.%d.expected' % index
            has_alpha = len(layer.channel_ids) != 3
            fmt = FORMAT_A8R8G8B8 if has_alpha else FORMAT_X8R8G8B8
            pixels = layer.pixels
            if has_alpha and -1 not in layer.channel_ids:
                pixels = [[(r, g, b, 255) for r, g, b, _ in row] for row in pixels]
            write(out_dir, dump, expected_dump(pixels, layer.width, layer.height, fmt))
        lines.append('\t'.join(str(v) for v in (index, layer.name.decode(), layer.left, layer.top, layer.width,
                                               layer.height, modes.get(layer.blend, 0), layer.opacity, dump)))
    write(out_dir, 'layers.layers.txt', ('\n'.join(lines) + '\n').encode())

    # A user mask channel (-2) abandons the layer load; the merged image
    # still loads.
    masked = [Layer(b'masked', 0, 0, 3, 3, b'norm', 255, [-1, 0, 1, 2, -2], pattern(3, 3, 21, False), 0)]
    write(out_dir, 'user_mask.psd', psd_file(4, 4, 3, pattern(4, 4, 22, False), 0, masked))
    write(out_dir, 'user_mask.expected', expected_dump(pattern(4, 4, 22, False), 4, 4, FORMAT_X8R8G8B8))


if __name__ == '__main__':
    main()
