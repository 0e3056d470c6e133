"""Reads back what quill-hbx writes, from the public layouts alone, with nothing of the
converter's or the runtime's code:

  read_back.py romfs DIR IMAGE
      IMAGE (a RomFS level-3 image) holds exactly DIR's files and directories: every entry of
      DIR is found through the hash tables, with the same bytes, and the records' links from
      the root reach nothing else.
  read_back.py smdh APP.hbx TITLE DESCRIPTION AUTHOR ICON.png
      the .hbx's metadata holds the texts in all 16 languages, and its icons the pixels of
      ICON.png scaled to 48x48 and 24x24; ICON.png must be the picture make-icon writes.
  read_back.py make-icon ICON.png
      writes a 96x96 picture of 4x4-pixel blocks of many colours, so that scaling it to 48x48
      and 24x24 by averaging has one exact answer.
"""
import os
import struct
import sys
import zlib

NONE = 0xFFFFFFFF


def fail(message):
    sys.exit("read_back: " + message)


def name_hash(parent, units):
    h = parent ^ 123456789
    for u in units:
        h = ((h >> 5) | (h << 27)) & 0xFFFFFFFF
        h ^= u
    return h


class RomFS:
    def __init__(self, image):
        self.image = image
        fields = struct.unpack_from("<10I", image, 0)
        if fields[0] != 0x28:
            fail("header length %#x" % fields[0])
        (_, self.dir_hash, self.dir_hash_len, self.dir_meta, _, self.file_hash,
         self.file_hash_len, self.file_meta, _, self.data) = fields
        if self.data % 16:
            fail("file data not aligned to 16")

    def dir(self, offset):
        at = self.dir_meta + offset
        parent, sibling, child, file, nxt, length = struct.unpack_from("<6I", self.image, at)
        name = self.image[at + 24:at + 24 + length].decode("utf-16-le")
        return dict(parent=parent, sibling=sibling, child=child, file=file, next=nxt, name=name)

    def file(self, offset):
        at = self.file_meta + offset
        parent, sibling, data, size, nxt, length = struct.unpack_from("<2I2Q2I", self.image, at)
        name = self.image[at + 32:at + 32 + length].decode("utf-16-le")
        if data % 16:
            fail("the data of %s is not aligned to 16" % name)
        start = self.data + data
        return dict(parent=parent, sibling=sibling, next=nxt, name=name,
                    bytes=self.image[start:start + size])

    def find(self, parent, name, directory):
        table, length = ((self.dir_hash, self.dir_hash_len) if directory
                         else (self.file_hash, self.file_hash_len))
        encoded = name.encode("utf-16-le")
        units = struct.unpack("<%dH" % (len(encoded) // 2), encoded)
        bucket = name_hash(parent, units) % (length // 4)
        offset = struct.unpack_from("<I", self.image, table + 4 * bucket)[0]
        while offset != NONE:
            record = self.dir(offset) if directory else self.file(offset)
            if record["parent"] == parent and record["name"] == name:
                return offset, record
            offset = record["next"]
        return None, None


def check_romfs(directory, image_path):
    with open(image_path, "rb") as f:
        fs = RomFS(f.read())
    # Every entry of the host directory, found through the hash tables.
    found = 0
    stack = [(directory, 0)]
    while stack:
        host, offset = stack.pop()
        for name in sorted(os.listdir(host)):
            path = os.path.join(host, name)
            if os.path.isdir(path):
                child, _ = fs.find(offset, name, True)
                if child is None:
                    fail("directory %s not found through the hash table" % path)
                stack.append((path, child))
            else:
                _, record = fs.find(offset, name, False)
                if record is None:
                    fail("file %s not found through the hash table" % path)
                with open(path, "rb") as f:
                    if record["bytes"] != f.read():
                        fail("file %s holds other bytes" % path)
            found += 1
    # The records' links from the root reach exactly as many entries.
    linked = 0
    pending = [0]
    while pending:
        d = fs.dir(pending.pop())
        child = d["child"]
        while child != NONE:
            linked += 1
            pending.append(child)
            child = fs.dir(child)["sibling"]
        f = d["file"]
        while f != NONE:
            linked += 1
            f = fs.file(f)["sibling"]
    if linked != found:
        fail("the links reach %d entries, the directory holds %d" % (linked, found))
    print("romfs: %d entries found through the hash tables and the links" % found)


def icon_colour(bx, by):
    """The colour of block (bx, by) of the 24x24 blocks: many distinct values per channel."""
    return ((bx * 11) & 0xFF, (by * 10 + 3) & 0xFF, ((bx + by) * 5 + 40) & 0xFF)


def icon_png():
    rows = b""
    for y in range(96):
        rows += b"\0" + b"".join(bytes(icon_colour(x // 4, y // 4)) for x in range(96))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 96, 96, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def rgb565(r, g, b):
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)


def untile(data, side):
    """The icon's pixels row by row, from 8x8 tiles with Morton-ordered pixels."""
    pixels = [0] * (side * side)
    index = 0
    for ty in range(0, side, 8):
        for tx in range(0, side, 8):
            for i in range(64):
                x = (i & 1) | ((i >> 1) & 2) | ((i >> 2) & 4)
                y = ((i >> 1) & 1) | ((i >> 2) & 2) | ((i >> 3) & 4)
                pixels[(ty + y) * side + tx + x] = struct.unpack_from("<H", data, index * 2)[0]
                index += 1
    return pixels


def check_smdh(path, title, description, author, icon):
    with open(icon, "rb") as f:
        if f.read() != icon_png():
            fail("%s is not the picture make-icon writes" % icon)
    with open(path, "rb") as f:
        data = f.read()
    magic, header_size = struct.unpack_from("<IH", data, 0)
    if magic != 0x58534433 or header_size != 0x2C:
        fail("not a .hbx with the extended header")
    offset, size = struct.unpack_from("<II", data, 0x20)
    smdh = data[offset:offset + size]
    if size != 0x36C0 or smdh[:4] != b"SMDH":
        fail("no metadata (size %#x)" % size)

    def text(at, units):
        return smdh[at:at + 2 * units].decode("utf-16-le").split("\0")[0]

    for language in range(16):
        entry = 8 + language * 0x200
        got = (text(entry, 64), text(entry + 0x80, 128), text(entry + 0x180, 64))
        if got != (title, description, author):
            fail("language %d holds %r" % (language, got))
    for side, at, block in ((24, 0x2040, 1), (48, 0x24C0, 2)):
        got = untile(smdh[at:at + side * side * 2], side)
        for y in range(side):
            for x in range(side):
                want = rgb565(*icon_colour(x // block, y // block))
                if got[y * side + x] != want:
                    fail("%dx%d icon pixel (%d, %d) is %#06x, not %#06x"
                         % (side, side, x, y, got[y * side + x], want))
    print("smdh: the texts in 16 languages, both icons as the picture scaled")


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "romfs":
        check_romfs(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 7 and sys.argv[1] == "smdh":
        check_smdh(*sys.argv[2:7])
    elif len(sys.argv) == 3 and sys.argv[1] == "make-icon":
        with open(sys.argv[2], "wb") as f:
            f.write(icon_png())
    else:
        fail("usage: see the script's first lines")
