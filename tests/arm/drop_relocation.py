"""drop_relocation.py IN.hbx OUT.hbx: OUT is IN with the first word of the code segment's
first absolute relocation entry left out (the entry skips one word more and patches one
fewer), so that one word keeps the flat address the file holds instead of its loaded one."""
import struct
import sys

data = bytearray(open(sys.argv[1], "rb").read())
magic, header_size, reloc_header_size = struct.unpack_from("<IHH", data, 0)
code, rodata, data_size, bss = struct.unpack_from("<4I", data, 0x10)
if magic != 0x58534433:  # the format's magic number
    sys.exit("not a .hbx")
counts = [struct.unpack_from("<II", data, header_size + i * reloc_header_size) for i in range(3)]
if counts[0][0] == 0:
    sys.exit("the code segment has no absolute relocation to drop")
at = header_size + 3 * reloc_header_size + code + rodata + data_size - bss
skip, patch = struct.unpack_from("<HH", data, at)
while patch == 0:  # entries that only skip carry no word
    at += 4
    skip, patch = struct.unpack_from("<HH", data, at)
struct.pack_into("<HH", data, at, skip + 1, patch - 1)
open(sys.argv[2], "wb").write(data)
print("dropped the word at code offset %#x" % ((skip) * 4))
