#!/usr/bin/env python3
"""Generates the console's font: source/console/default_font.inc, the 256 glyphs of 8x8 pixels
in code page 437 order, one byte per pixel row (row 0 at the top), bit 7 the leftmost pixel; and
source/console/cp437.inc, the Unicode character each code stands for (for readers of the
screen). Both are initialiser lists, included where the arrays are defined.

The glyphs come from the public-domain X11 "misc-fixed" 5x8 font ("Public domain font. Share
and enjoy."), as Debian's xfonts-base package installs it, read from its PCF file and looked up
through the Unicode character each code page 437 position stands for. A 5-pixel glyph sits two
columns in from the cell's left edge; line-drawing and block characters are widened to the full
cell so that neighbouring cells join. The glyphs the console's own text needs first (digits, X,
Y and the colon) are fixed shapes of our own, kept in OWN_GLYPHS below.

Usage: scripts/make-console-font.py [PCF]   (run from the top of the tree)
"""
import gzip
import struct
import sys

DEFAULT_PCF = "/usr/share/fonts/X11/misc/5x8.pcf.gz"

# Glyphs drawn for this console, which replace the font's at these codes.
OWN_GLYPHS = {
    "X": "C3 66 3C 18 3C 66 C3 00",
    "Y": "C3 66 3C 18 18 18 18 00",
    ":": "00 0C 0C 00 00 0C 0C 00",
    "0": "1E 33 37 3F 3B 33 1E 00",
    "1": "0C 1C 3C 0C 0C 0C 0C 00",
    "2": "1E 33 03 06 0C 18 3F 00",
    "3": "1E 33 03 0E 03 33 1E 00",
    "4": "0E 1E 36 66 7F 06 06 00",
    "5": "3F 30 3E 03 03 33 1E 00",
    "6": "0E 18 30 3E 33 33 1E 00",
    "7": "3F 03 03 06 0C 0C 0C 00",
    "8": "1E 33 33 1E 33 33 1E 00",
    "9": "1E 33 33 1F 03 06 1C 00",
}

# Code page 437's pictures at the control-character positions, which Python's codec leaves as
# control characters.
CP437_LOW = (
    "\u0000\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c"
    "\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc"
)
BLANK_CODES = (0x00, 0x20, 0xFF)

# PCF table types and format bits (the X11 PCF format, as libXfont reads it).
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8
PCF_COMPRESSED_METRICS = 0x100
PCF_BYTE_MASK = 1 << 2  # big-endian integers
PCF_BIT_MASK = 1 << 3  # most significant bit first


def cp437_unicode(code):
    if code < 0x20:
        return CP437_LOW[code]
    if code == 0x7F:
        return "\u2302"
    return bytes([code]).decode("cp437")


class Pcf:
    def __init__(self, data):
        if data[:4] != b"\x01fcp":
            raise SystemExit("not a PCF font")
        (count,) = struct.unpack_from("<I", data, 4)
        self.data = data
        self.tables = {}
        for i in range(count):
            kind, fmt, size, offset = struct.unpack_from("<IIII", data, 8 + 16 * i)
            self.tables[kind] = offset
        self.metrics = self._metrics()
        self.bitmaps = self._bitmaps()
        self.encoding = self._encoding()
        self.ascent = self._ascent()

    def _table(self, kind):
        offset = self.tables[kind]
        (fmt,) = struct.unpack_from("<I", self.data, offset)
        endian = ">" if fmt & PCF_BYTE_MASK else "<"
        return offset + 4, fmt, endian

    def _metrics(self):
        at, fmt, e = self._table(PCF_METRICS)
        out = []
        if fmt & PCF_COMPRESSED_METRICS:
            (n,) = struct.unpack_from(e + "H", self.data, at)
            at += 2
            for i in range(n):
                lsb, rsb, width, asc, desc = (b - 0x80 for b in self.data[at : at + 5])
                out.append((lsb, rsb, asc, desc))
                at += 5
        else:
            (n,) = struct.unpack_from(e + "I", self.data, at)
            at += 4
            for i in range(n):
                lsb, rsb, width, asc, desc, _ = struct.unpack_from(e + "hhhhhH", self.data, at)
                out.append((lsb, rsb, asc, desc))
                at += 12
        return out

    def _bitmaps(self):
        at, fmt, e = self._table(PCF_BITMAPS)
        if not fmt & PCF_BIT_MASK:
            raise SystemExit("PCF bitmaps with the least significant bit first are not handled")
        (n,) = struct.unpack_from(e + "I", self.data, at)
        offsets = struct.unpack_from(e + "%dI" % n, self.data, at + 4)
        at += 4 + 4 * n + 16
        row_pad = 1 << (fmt & 3)
        return [(at + o, row_pad) for o in offsets]

    def _encoding(self):
        at, fmt, e = self._table(PCF_BDF_ENCODINGS)
        min2, max2, min1, max1, default = struct.unpack_from(e + "5H", self.data, at)
        cols = max2 - min2 + 1
        count = cols * (max1 - min1 + 1)
        indexes = struct.unpack_from(e + "%dH" % count, self.data, at + 10)
        out = {}
        for i, glyph in enumerate(indexes):
            if glyph != 0xFFFF:
                out[((min1 + i // cols) << 8) | (min2 + i % cols)] = glyph
        return out

    def _ascent(self):
        at, fmt, e = self._table(PCF_BDF_ACCELERATORS)
        (ascent,) = struct.unpack_from(e + "i", self.data, at + 8)
        return ascent

    def rows(self, char):
        """The glyph as 8 rows of 8-bit masks, bit 7 the cell's leftmost column, or None."""
        glyph = self.encoding.get(ord(char))
        if glyph is None:
            return None
        lsb, rsb, asc, desc = self.metrics[glyph]
        at, row_pad = self.bitmaps[glyph]
        width = rsb - lsb
        row_bytes = ((width + 7) // 8 + row_pad - 1) // row_pad * row_pad
        rows = [0] * 8
        for y in range(asc + desc):
            cell_row = self.ascent - asc + y
            bits = int.from_bytes(self.data[at + y * row_bytes : at + (y + 1) * row_bytes], "big")
            bits >>= row_bytes * 8 - width
            for x in range(width):
                if bits & (1 << (width - 1 - x)) and 0 <= cell_row < 8:
                    rows[cell_row] |= 1 << (7 - (lsb + x))
        return rows


def shift(rows, offset):
    """Moves a glyph `offset` columns to the right in the cell."""
    return [(r >> offset) & 0xFF for r in rows]


def stretch(rows):
    """Widens a 5-column line-drawing or block glyph to the cell's edges, so that neighbouring
    cells join."""
    # Cell column -> glyph column: the outer columns repeat, the three inner ones stay single.
    source = (0, 0, 1, 2, 3, 4, 4, 4)
    out = []
    for r in rows:
        v = 0
        for x, s in enumerate(source):
            if r & (1 << (7 - s)):
                v |= 1 << (7 - x)
        out.append(v)
    return out


def glyph(pcf, code):
    if code in BLANK_CODES:
        return [0] * 8
    char = cp437_unicode(code)
    if char in OWN_GLYPHS:
        return [int(b, 16) for b in OWN_GLYPHS[char].split()]
    rows = pcf.rows(char)
    if rows is None:
        raise SystemExit("the font has no glyph for code 0x%02X (U+%04X)" % (code, ord(char)))
    if 0x2500 <= ord(char) <= 0x259F:
        return stretch(rows)
    return shift(rows, 2)


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_PCF
    with (gzip.open if path.endswith(".gz") else open)(path, "rb") as f:
        pcf = Pcf(f.read())
    header = (
        "// Generated by scripts/make-console-font.py from the X11 misc-fixed 5x8 font\n"
        "// (public domain); see FONT.md beside this file. Do not edit by hand.\n"
    )
    with open("source/console/default_font.inc", "w") as out:
        out.write(header)
        for code in range(256):
            body = ", ".join("0x%02x" % b for b in glyph(pcf, code))
            out.write("%s,  // 0x%02X U+%04X\n" % (body, code, ord(cp437_unicode(code))))
    with open("source/console/cp437.inc", "w") as out:
        out.write(header)
        for row in range(0, 256, 8):
            out.write(" ".join("0x%04X," % ord(cp437_unicode(c)) for c in range(row, row + 8)))
            out.write("\n")


if __name__ == "__main__":
    main()
