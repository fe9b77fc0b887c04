#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Every input starts with the control byte of fuzz_support.h: with bit 4 set,
allocation (bits 0 to 3) + 1 fails; bits 5 to 7 are options of the target.
The seeds are small valid files of each kind and a few edge cases, and for
the targets that build their inputs from the payload (generated map files
and descriptions, CPI models, argument vectors) a few payloads that reach
each kind of input.
Run it from anywhere; it replaces the seed files it writes and leaves others
(saved crash inputs) alone.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
NO_FAILURE = 0x00


def failing(n, options=0):
    """The control byte that makes allocation n (1 to 16) fail."""
    return options | 0x10 | (n - 1)



def put(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def utf8(value):
    """The shortest form of the original six-byte UTF-8, as the PSF2 table holds it."""
    if value < 0x80:
        return bytes([value])
    length = 2
    while length < 6 and value >> (5 * length + 1):
        length += 1
    tail = []
    for _ in range(length - 1):
        tail.insert(0, 0x80 | (value & 0x3F))
        value >>= 6
    return bytes([(0xFF00 >> length) & 0xFF | value] + tail)


def psf1(mode, height, glyphs, table=None):
    data = struct.pack("<HBB", 0x0436, mode, height) + bytes(glyphs)
    if table is not None:
        for entries in table:
            for value in entries:
                data += struct.pack("<H", value)
            data += struct.pack("<H", 0xFFFF)
    return data


def psf2(length, height, width, bitmaps, table=None, hdrlen=32, flags=None, version=0):
    charlen = height * ((width + 7) // 8)
    if flags is None:
        flags = 1 if table is not None else 0
    data = struct.pack("<8I", 0x864AB572, version, hdrlen, flags, length, charlen, height, width)
    data += bytes(max(0, hdrlen - 32)) + bytes(bitmaps)
    if table is not None:
        for entries in table:
            for value in entries:
                data += b"\xfe" if value == 0xFFFE else utf8(value)
            data += b"\xff"
    return data


def pattern(n):
    return bytes((i * 37 + 11) & 0xFF for i in range(n))


def psf_seeds():
    four_table = [[0x41], [0x42, 0x392], [0xC5, 0xFFFE, 0x41, 0x30A], []]
    return {
        "psf1_256": psf1(0x00, 8, pattern(256 * 8)),
        "psf1_512_table": psf1(0x03, 1, pattern(512),
                               [[0x41, 0xFFFE, 0x41, 0x30A]] + [[]] * 510 + [[0x42]]),
        "psf1_table_cut": psf1(0x02, 1, pattern(256), [[0x41]] * 10),
        "psf1_mode4": psf1(0x04, 8, b""),
        "psf2_table": psf2(4, 8, 8, pattern(32), four_table),
        "psf2_wide": psf2(2, 4, 12, pattern(16), [[0x10FFFF - 1], [0x7FFFFFFF]]),
        "psf2_hdr40": psf2(2, 2, 8, pattern(4), hdrlen=40),
        "psf2_hdr_short": psf2(1, 2, 8, pattern(2), hdrlen=16),
        "psf2_no_glyphs": psf2(0, 8, 8, b"", []),
        "psf2_height0": psf2(3, 0, 8, b""),
        "psf2_version1": psf2(1, 1, 8, b"\x00", version=1),
        "psf2_bad_utf8": psf2(2, 1, 8, b"\x00\x00", [[]]) [:-2] + b"\xe2\x41\xff\x80\xff",
        "psf2_overlong": psf2(1, 1, 8, b"\x00", []) + b"\xc0\x80\xef\xbf\xbf\xff",
        "psf2_huge_count": psf2(0x40000000, 16, 8, b""),
        "psf2_overflow": psf2(0x10000, 0x10000, 8, b""),
        "psf2_charlen_small": struct.pack("<8I", 0x864AB572, 0, 32, 0, 2, 1, 16, 8) + b"ab",
        "psf2_flags_extra": psf2(1, 1, 8, b"\x81", [[0x263A]], flags=0x7),
        "not_psf": b"hello",
        "empty": b"",
    }


def put_psf_targets():
    for name, data in psf_seeds().items():
        put("psf_read_memory", name, bytes([NO_FAILURE]) + data)
        put("psf_read_file", name, bytes([NO_FAILURE]) + data)
        put("round_trip", "font_" + name, bytes([NO_FAILURE]) + data)
        put("psf_gzip", "members_" + name, bytes([0x60]) + bytes([0x49]) + data)
    big = psf2(600, 16, 8, pattern(600 * 16), [[0x100 + n] for n in range(600)])
    put("psf_read_file", "psf2_larger_than_pipe", bytes([NO_FAILURE]) + big * 1 + pattern(60000))
    # Intake through a mapping (control bits 5 and 6: CP437, CP850, 8859-5),
    # compressed into two members at level 9 (bit 7).
    for name in ("psf1_512_table", "psf2_table", "psf2_wide", "psf2_bad_utf8"):
        for control in (0x20, 0xC0, 0x60):
            put("psf_read_memory", "mapped_%02x_%s" % (control, name),
                bytes([control]) + psf_seeds()[name])
    put("psf_read_memory", "psf2_600_cp437", bytes([0xA0]) + big)
    table_font = psf_seeds()["psf2_table"]
    for n in (1, 2, 3):
        put("psf_read_memory", "nomem_%d" % n, bytes([failing(n)]) + table_font)
        put("psf_read_file", "unsized_nomem_%d" % n, bytes([failing(n, 0x80)]) + table_font)
        put("round_trip", "font_nomem_%d" % n, bytes([failing(n)]) + table_font)
    notations = {
        "empty": "",
        "single": "[00000041];",
        "singles": "[00000041];[000000c5];",
        "sequences": "[00000041];[00000041+0000030a];[00000061+00000308];",
        "short_numbers": "[41];;[ 42];[43+0x30a];",
        "letters_skipped": "[41zz+30a]",
        "one_value_sequence": "[41+];[42+43]",
        "single_after_sequence": "[41+301];[42];",
        "banned": "[0000ffff];",
        "bad": "[g1+41]",
        "long_number": "[123456789abcdef];[-1];",
    }
    for name, text in notations.items():
        put("round_trip", "notation_" + name, bytes([0xC0]) + text.encode())
    put("round_trip", "notation_nomem_1", bytes([failing(1, 0x80)]) + b"[41];[42+43]")


def put_gzip():
    """Payloads compressed by the target (control bit 7 clear: the first
    payload byte picks the level, trailing bytes or a cut), or read as they
    are (bit 7 set)."""
    table_font = psf_seeds()["psf2_table"]
    shapes = {
        "stored_trailing": 0xE0,
        "best_trailing": 0x29,
        "cut_short": 0x36,
        "cut_long": 0xF9,
        "plain": 0x06,
    }
    for name, shape in shapes.items():
        put("psf_gzip", name, bytes([NO_FAILURE, shape]) + table_font)
    put("psf_gzip", "four_members", bytes([0x60, 0x06]) + pattern(3000))
    put("psf_gzip", "nomem_1", bytes([failing(1), 0x06]) + table_font)
    magic = bytes([0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0, 0x00, 0x03])
    raw = {
        "raw_plain": b"not compressed at all",
        "raw_empty_member": magic + bytes([0x03, 0x00]) + bytes(8),
        "raw_bad_crc": magic + bytes([0x03, 0x00]) + b"\x01\x00\x00\x00" + bytes(4),
        "raw_cut": magic[:6],
        "raw_then_text": magic + bytes([0x03, 0x00]) + bytes(8) + b"tail",
        "raw_bad_method": magic[:2] + b"\x07" + magic[3:] + bytes(10),
    }
    for name, data in raw.items():
        put("psf_gzip", name, bytes([0x80]) + data)


WORKED_EXAMPLE = """// two glyphs, 8 by 4
%PSF2
Version: 0
Flags: 1
Length: 2
Width: 8
Height: 4
%
Unicode: [00000041];
Bitmap: --####--
-#----#-
-######-
-#----#-
%
Bitmap: ######-- -#----#- -#####-- -######-
Unicode: [00000042];[00000392];
%
"""


def put_glyvane():
    header = "%PSF2\nVersion: 0\nFlags: {flags}\nLength: {length}\nWidth: {width}\nHeight: {height}\n%\n"
    seeds = {
        "worked_example": WORKED_EXAMPLE,
        "header_only": header.format(flags=0, length=3, width=8, height=2),
        "wide": header.format(flags=1, length=2, width=12, height=2)
        + "Bitmap: ############ ------------\nUnicode: [263a];\n%\nBitmap: #-\n%STOP\n#",
        "unfinished": header.format(flags=1, length=300, width=5, height=3) + "Bitmap: #-#\n%\n",
        "errors": "%PSF2\nVersion: 1\nwidth: 8\n",
        "stop": "%STOP\nanything",
        "long_line": header.format(flags=0, length=1, width=8, height=1) + "Bitmap: " + "#" * 2500 + "\n",
        "crlf": WORKED_EXAMPLE.replace("\n", "\r\n"),
        "big_length": header.format(flags=1, length=70000, width=8, height=1),
        "junk": "\x00\x01\xff%\xfe#-: \n" * 4,
    }
    for name, text in seeds.items():
        put("glyvane_description", name, bytes([NO_FAILURE]) + text.encode("latin-1"))
    put("glyvane_description", "psf1", bytes([0xA0]) + WORKED_EXAMPLE.encode())
    put("glyvane_description", "psf1_psf2", bytes([0xE0]) + WORKED_EXAMPLE.encode())
    put("glyvane_description", "psf2", bytes([0xC0]) + WORKED_EXAMPLE.encode())
    put("glyvane_description", "nomem_2", bytes([failing(2)]) + WORKED_EXAMPLE.encode())
    # Repeated past 64 KiB (control bit 7): the header, byte 1, then a section.
    head = WORKED_EXAMPLE.split("%\nUnicode")[0].replace("Length: 2", "Length: 5000") + "%\n"
    section = "Bitmap: ########\n#------#\n#-#--#-#\n########\n%\n"
    put("glyvane_description", "repeated_sections", bytes([0x80]) + (head + "\x01" + section).encode())
    put("glyvane_description", "repeated_long_lines",
        bytes([0x80]) + (head + "\x01" + "// " + "x" * 2100 + "\n" + section).encode())
    put("glyvane_description", "repeated_psf1", bytes([0xA0]) + (head + "\x01" + section).encode())
    put("glyvane_description", "repeated_crlf",
        bytes([0x80]) + (head + "\x01" + section.replace("\n", "\r\n")).encode())
    # Generated descriptions: byte 2, then the generator's choices.
    for n, choices in enumerate([pattern(40), pattern(400), bytes(range(255, 0, -3)) * 4,
                                 bytes([7, 3, 9, 1]) + pattern(300)]):
        put("glyvane_description", "generated_%d" % n, bytes([NO_FAILURE, 2]) + choices)


def put_mapfiles():
    text_seeds = {
        "lines": "# a mapping\n0x00-0x1f idem\n0x41 U+0041 U*00C0 u*00c1\n0x80-0x9f U+0020\n"
        "0xf0-0x10f idem\n0x42 0x391 U+0041\n0x43\n\n   \n",
        "crlf": "0x41 U+0041\r\n0x42 U+0042\r\n",
        "bad_start": " 0x41 U+0041\n",
        "bad_range": "0X41 U+0041\n",
        "bad_hex": "0x41 0xzz\n",
        "bad_primary": "0x41 U+\n",
        "bad_secondary": "0x41 U+41 U*\n",
        "long_line": "0x41 " + "U+41 " * 40 + "\n",
        "big_numbers": "0xffffffffff-0x1 U+123456789\n0x0-0xffffffff U+1\n",
    }
    for name, text in text_seeds.items():
        put("mapfile_text", name, bytes([NO_FAILURE]) + text.encode())
    put("mapfile_text", "nomem_1", bytes([failing(1)]) + text_seeds["lines"].encode())
    # Generated map files (control bit 7): the generator's choices.
    for n, choices in enumerate([pattern(64), pattern(512), bytes(range(0, 256, 5)) * 3]):
        put("mapfile_text", "generated_%d" % n, bytes([0x80]) + choices)

    magic = b"VORNDALE CODEPAGE MAP\r\n\x1a\x00"

    def binary(count, values):
        header = magic + bytes(64 - len(magic)) + struct.pack("<I", count) + bytes(60)
        return header + b"".join(struct.pack("<I", v) for v in values)

    lists = []
    for code in range(256):
        lists += [code, 0x1FFFF, 0x2000 + code, 0xFFFF] if code % 7 == 0 else [code, 0xFFFF]
    binary_seeds = {
        "full": binary(len(lists), lists),
        "cut_after_ten": binary(20, [c for code in range(10) for c in (code, 0xFFFF)]),
        "count_too_small": binary(3, lists[:40]),
        "count_huge": binary(0xFFFFFFFF, lists[:8]),
        "bad_magic": b"VORNDALE CODEPAGE MAP\r\n\x1aX" + bytes(103),
        "short": magic[:20],
        "text_instead": b"0x41 U+0041\n",
    }
    for name, data in binary_seeds.items():
        put("mapfile_binary", name, bytes([NO_FAILURE]) + data)
        put("mapfile_binary", "lookup_" + name, bytes([0x80]) + data)
    put("mapfile_binary", "nomem_1", bytes([failing(1)]) + binary_seeds["full"])


def put_listfiles():
    seeds = {
        "names": "a.psf b.psf\n+437\tc.psf  \n\n@d -e /f\n",
        "crlf": "a.psf b.psf\r\nc.psf\r\n",
        "dos_eof": "a.psf\n\x1a\n",
        "long_line": "x" * 600 + " y\nz\n",
        "no_newline": "last",
        "nul": "a\x00b c\n",
        "many": "".join("n%d " % i for i in range(40)),
    }
    for name, text in seeds.items():
        put("listfile", name, bytes([NO_FAILURE]) + text.encode())
    put("listfile", "nomem_2", bytes([failing(2)]) + seeds["many"].encode())


def put_arguments():
    """Argument vectors, split at NUL bytes."""
    vectors = [
        ["--drfont", "+437", "a.psf", "+850=CP850", "b.psf", "out.cpi"],
        ["-nt", "/device=LCD", "--comment=made here", "+866=cp866.map", "-", "-"],
        ["--", "-x.psf", "--help", "/abs/path.psf"],
        ["-h", "/?", "--HELP", "--version", "-help"],
        ["/verbose", "--quiet", "--codepages", "--drfont=yes", "--device", "--nope=1"],
        ["+99999", "+0", "+65535=8859-1", "+819", "+912=912", "+28605=CP28605", "+1x"],
        ["/a/b=c", "/a=b/c", "/", "-", "+", "+=", "+437=", "@list", "+850=no-such-table"],
    ]
    for n, vector in enumerate(vectors):
        put("arguments", "vector_%d" % n, bytes([NO_FAILURE]) + "\0".join(vector).encode())
    put("arguments", "nomem_1", bytes([failing(1)]) + b"--device=EGA\0--comment=x")


def put_cpi_write():
    """Models built by the target: control bits 5 and 6 pick the layout, bit
    7 the arrangement; the payload gives pages, cells and glyphs."""
    for layout in range(3):
        for inter in (0, 0x80):
            control = inter | layout << 5
            put("cpi_write", "shared_%d_%x" % (layout, inter), bytes([control, 1]) + pattern(700))
            put("cpi_write", "mixed_%d_%x" % (layout, inter), bytes([control, 0]) + pattern(900)[::-1])
    put("cpi_write", "nomem_3", bytes([failing(3, 0x40), 1]) + pattern(300))


if __name__ == "__main__":
    put_psf_targets()
    put_gzip()
    put_arguments()
    put_cpi_write()
    put_glyvane()
    put_mapfiles()
    put_listfiles()
