#!/usr/bin/env python3
"""Decodes PCX files with Pillow and prints, per file: format, mode, width,
height, CRC-32 of the pixels and CRC-32 of the 768 palette bytes."""
import sys
import zlib

from PIL import Image

for path in sys.argv[1:]:
    with Image.open(path) as im:
        im.load()
        palette = bytes(im.getpalette()[:768])
        print(im.format, im.mode, im.size[0], im.size[1],
              zlib.crc32(im.tobytes()), zlib.crc32(palette))
