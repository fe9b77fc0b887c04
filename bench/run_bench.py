#!/usr/bin/env python3
"""Whole-program timings of pagoril and glyvane on generated inputs.

Generates PSF2 fonts with a Unicode table (a large and a small glyph count, in
the cell sizes 8x8, 8x14 and 8x16, and a 256-glyph 8x16 font), large fonts
whose tables list mostly code points beyond the BMP (planes 15 and 16),
gzip-compressed copies of the large fonts, text font descriptions (also with
pixel rows indented by blanks) and a Unifont-like BDF font (8x16 and, in the
CJK blocks, 16x16 glyphs over the BMP) in a scratch folder, then runs the
built programs on them:

  pagoril  every built-in codepage x 3 cell sizes, in the FONT, FONT.NT and
           DRFONT layouts, plus the same with the small fonts and with a
           quarter of the codepages, for the growth ratios; the same runs on
           the fonts beyond the BMP and on the compressed fonts;
  glyvane  the large and the small description, and the indented one; the
           large 8x16 font to its description (against cat of what it
           writes), cut to codepage 850, and that description read back
           (against wc -l); PNG pictures of the large and the 256-glyph font,
           for their peak memory; the BDF font to PSF2.

Each time is given as a ratio to a reference program reading the same input
files (each file once per mention on the command line) to /dev/null: `cat`,
`zcat` for compressed fonts, `wc -l` for descriptions (a line reader's
floor); measured side by side in the same run (on one processor through
taskset where available): processor time (user + system) of the child, which
a busy machine disturbs less than wall time, the median over the repetitions
for both. Peak memory is the child's ru_maxrss, set against the largest input
file and the output. A summary names every goal that a run missed.

Exit status: 0 when every program run succeeded, 1 when one failed, 2 for a
usage error or missing programs. Times never fail a run.
"""

import argparse
import gzip
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# The built-in tables in listing order, each with a distinct codepage number:
# the number of a "CP" name, 28590 + n for ISO 8859-n (the numbers of their
# CP285xx aliases) and free numbers for the machine character sets.
CODEPAGES = [
    ("8859-1", 28591), ("8859-2", 28592), ("8859-3", 28593), ("8859-4", 28594),
    ("8859-5", 28595), ("8859-6", 28596), ("8859-7", 28597), ("8859-8", 28598),
    ("8859-9", 28599), ("8859-10", 28600), ("8859-13", 28603), ("8859-14", 28604),
    ("8859-15", 28605), ("8859-16", 28606), ("AMSTRAD", 60001), ("BBCMICRO", 60002),
    ("CP367", 367), ("CP437", 437), ("CP737", 737), ("CP775", 775),
    ("CP850", 850), ("CP852", 852), ("CP855", 855), ("CP857", 857),
    ("CP858", 858), ("CP860", 860), ("CP861", 861), ("CP862", 862),
    ("CP863", 863), ("CP864", 864), ("CP865", 865), ("CP866", 866),
    ("CP869", 869), ("CP874", 874), ("CP1250", 1250), ("CP1251", 1251),
    ("CP1252", 1252), ("CP1253", 1253), ("CP1254", 1254), ("CP1255", 1255),
    ("CP1256", 1256), ("CP1257", 1257), ("CP1258", 1258), ("PCGEM", 60003),
    ("PPC437", 60004), ("PPC860", 60005), ("PPC865", 60006), ("PPCGREEK", 60007),
]

CELL_HEIGHTS = (16, 14, 8)  # all 8 pixels wide
FULL_BMP = 0x10000
PICTURE_SMALL = 256  # glyphs of the font whose picture sets the memory floor
BDF_GLYPHS = 57000  # about as many as Unifont has in the BMP

# Goals: time as a multiple of the reference, and peak memory above the
# largest input. Missing one never fails a run; the summary names it.
GOAL_PAGORIL = 1.5
GOAL_GZIP = 1.2
GOAL_GLYVANE = 3.0
GOAL_MEMORY_MIB = 4.0
GOAL_CODEPAGE_GROWTH = 1.05  # times the growth of the codepage count

# Code points of a font smaller than the whole BMP, in this order: the blocks
# that the built-in tables draw from (Latin, Greek, Cyrillic, Hebrew, Arabic,
# Thai, punctuation, symbols, box drawing, Arabic presentation forms), then
# the rest of the BMP.
SMALL_FONT_RANGES = [
    (0x0000, 0x0700), (0x0E00, 0x0E80), (0x1E00, 0x1F00), (0x2000, 0x2400),
    (0x2500, 0x2700), (0xFE70, 0xFF00), (0xFFF0, 0xFFFE), (0x2700, 0x2800),
    (0x2400, 0x2500),
]

SEQUENCE_MARK = 0xFFFE


def unusable(cp):
    """Values a PSF2 table cannot carry as plain code points."""
    return 0xD800 <= cp <= 0xDFFF or 0xFDD0 <= cp <= 0xFDEF or cp >= 0xFFFE


def code_points(count):
    """The code point that each of count glyphs stands for."""
    if count >= FULL_BMP:
        return list(range(count))
    order, seen = [], set()
    for first, end in SMALL_FONT_RANGES + [(0, FULL_BMP)]:
        for cp in range(first, end):
            if cp not in seen and not unusable(cp):
                seen.add(cp)
                order.append(cp)
                if len(order) == count:
                    return order
    raise ValueError("glyph count beyond the BMP")


def entries(glyph, cp):
    """Unicode list of a glyph: its code point, now and then followed by a
    sequence; glyphs of unusable values get a duplicate, a sequence alone or
    a code point beyond the BMP instead."""
    if unusable(cp):
        kind = cp % 3
        if kind == 0:
            return [0x41 + cp % 26]
        if kind == 1:
            return [SEQUENCE_MARK, 0x61 + cp % 26, 0x300 + cp % 0x70]
        return [0x10000 + (cp & 0x7FFF)]
    if glyph % 97 == 0 and glyph > 0:
        return [cp, SEQUENCE_MARK, cp, 0x0301]
    return [cp]


def bitmaps(cps, height):
    """Glyph bitmaps, one byte per row; blanks for the space characters."""
    data = bytearray(hashlib.shake_128(b"glyphs-%d" % height).digest(len(cps) * height))
    for glyph, cp in enumerate(cps):
        if cp in (0x00, 0x20, 0xA0):
            data[glyph * height:(glyph + 1) * height] = bytes(height)
    return data


def utf8(value):
    """UTF-8 form of any value up to 0x10FFFF, surrogates and non-characters
    included."""
    if value < 0x80:
        return bytes([value])
    if value < 0x800:
        return bytes([0xC0 | value >> 6, 0x80 | value & 0x3F])
    if value < 0x10000:
        return bytes([0xE0 | value >> 12, 0x80 | value >> 6 & 0x3F, 0x80 | value & 0x3F])
    return bytes([0xF0 | value >> 18, 0x80 | value >> 12 & 0x3F, 0x80 | value >> 6 & 0x3F,
                  0x80 | value & 0x3F])


def beyond_bmp(glyph, count):
    """Code points of planes 15 and 16 that a glyph lists as well, so that
    those planes are full in a font of 65,536 glyphs."""
    per_glyph = max(1, 0x20000 // count)
    first = 0xF0000 + glyph * per_glyph
    return [cp for cp in range(first, first + per_glyph) if cp <= 0x10FFFF]


def psf2_font(count, height, planes=False):
    cps = code_points(count)
    header = b"".join(v.to_bytes(4, "little") for v in
                      (0x864AB572, 0, 32, 1, count, height, height, 8))
    table = bytearray()
    for glyph, cp in enumerate(cps):
        values = entries(glyph, cp)
        if planes:
            # the glyph's single code points, those beyond the BMP, its sequences
            end = values.index(SEQUENCE_MARK) if SEQUENCE_MARK in values else len(values)
            values = values[:end] + beyond_bmp(glyph, count) + values[end:]
        for value in values:
            table += b"\xfe" if value == SEQUENCE_MARK else utf8(value)
        table += b"\xff"
    return header + bitmaps(cps, height) + table


def notation(values):
    """A glyph's list in the Unicode text notation."""
    text, i = [], 0
    while i < len(values) and values[i] != SEQUENCE_MARK:
        text.append("[%08x];" % values[i])
        i += 1
    while i < len(values):
        j = i + 1
        while j < len(values) and values[j] != SEQUENCE_MARK:
            j += 1
        if j > i + 1:
            text.append("[" + "+".join("%08x" % v for v in values[i + 1:j]) + "];")
        i = j
    return "".join(text)


def description(count, height, indent=""):
    cps = code_points(count)
    data = bitmaps(cps, height)
    rows = [indent + "".join("#" if byte & (0x80 >> x) else "-" for x in range(8))
            for byte in range(256)]
    out = ["// generated benchmark font\n%%PSF2\nVersion: 0\nFlags: 1\nLength: %d\n"
           "Width: 8\nHeight: %d\n" % (count, height)]
    for glyph, cp in enumerate(cps):
        out.append("%%\nUnicode: %s\nBitmap: " % notation(entries(glyph, cp)))
        out.append("\n".join(rows[b] for b in data[glyph * height:(glyph + 1) * height]))
        out.append("\n")
    out.append("%\n")
    return "".join(out).encode("ascii")


# Blocks of double-width characters in a Unifont-like font: Hangul Jamo, the
# CJK blocks, Hangul syllables, CJK compatibility ideographs and forms, the
# fullwidth forms.
WIDE_RANGES = [
    (0x1100, 0x1160), (0x2E80, 0xA4D0), (0xAC00, 0xD7A4), (0xF900, 0xFB00),
    (0xFE30, 0xFE50), (0xFF00, 0xFF61), (0xFFE0, 0xFFE7),
]


def bdf_code_points(count):
    """The BMP's characters without surrogates, private use and
    non-characters, as many as asked for."""
    cps = [cp for cp in range(FULL_BMP)
           if not unusable(cp) and not 0xE000 <= cp <= 0xF8FF][:count]
    if len(cps) < count:
        raise ValueError("glyph count beyond the BMP's characters")
    return cps


def bdf_font(count):
    """A Unifont-like BDF font: 16 pixels high, 8 wide, 16 wide in the CJK
    blocks, one glyph at each code point as its ENCODING."""
    cps = bdf_code_points(count)
    data = hashlib.shake_128(b"bdf-glyphs").digest(len(cps) * 32)
    out = ["STARTFONT 2.1\nFONT -bench-unilike-medium-r-normal--16-160-75-75-c-80-iso10646-1\n"
           "SIZE 16 75 75\nFONTBOUNDINGBOX 16 16 0 -2\nSTARTPROPERTIES 5\nFONT_ASCENT 14\n"
           "FONT_DESCENT 2\nCHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\n"
           "DEFAULT_CHAR 65533\nENDPROPERTIES\nCHARS %d\n" % count]
    for glyph, cp in enumerate(cps):
        wide = any(first <= cp < end for first, end in WIDE_RANGES)
        width = 16 if wide else 8
        rows = data[glyph * 32:glyph * 32 + (32 if wide else 16)]
        hex_rows = rows.hex().upper()
        step = 4 if wide else 2
        out.append("STARTCHAR uni%04X\nENCODING %d\nSWIDTH %d 0\nDWIDTH %d 0\n"
                   "BBX %d 16 0 -2\nBITMAP\n" % (cp, cp, width * 60, width, width))
        out.append("\n".join(hex_rows[i:i + step] for i in range(0, len(hex_rows), step)))
        out.append("\nENDCHAR\n")
    out.append("ENDFONT\n")
    return "".join(out).encode("ascii")


class Inputs:
    def __init__(self, scratch, large, small, bdf_count):
        self.scratch = scratch
        self.fonts = {}  # (shape, glyph count, height) -> path
        self.descriptions = {}  # (shape, glyph count) -> path
        for count in (large, small):
            for height in CELL_HEIGHTS:
                path = os.path.join(scratch, "font-%d-8x%d.psf" % (count, height))
                write(path, psf2_font(count, height))
                self.fonts[("bmp", count, height)] = path
            path = os.path.join(scratch, "font-%d-8x16.txt" % count)
            write(path, description(count, 16))
            self.descriptions[("plain", count)] = path
        for height in CELL_HEIGHTS:
            path = os.path.join(scratch, "planes-%d-8x%d.psf" % (large, height))
            write(path, psf2_font(large, height, planes=True))
            self.fonts[("planes", large, height)] = path
            with open(self.fonts[("bmp", large, height)], "rb") as f:
                packed = gzip.compress(f.read(), 6)
            path = os.path.join(scratch, "font-%d-8x%d.psf.gz" % (large, height))
            write(path, packed)
            self.fonts[("gzip", large, height)] = path
        path = os.path.join(scratch, "indented-%d-8x16.txt" % large)
        write(path, description(large, 16, indent="    "))
        self.descriptions[("indented", large)] = path
        path = os.path.join(scratch, "font-%d-8x16.psf" % PICTURE_SMALL)
        write(path, psf2_font(PICTURE_SMALL, 16))
        self.fonts[("bmp", PICTURE_SMALL, 16)] = path
        self.bdf = os.path.join(scratch, "unilike-%d.bdf" % bdf_count)
        write(self.bdf, bdf_font(bdf_count))
        self.bdf_count = bdf_count


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


class Launcher:
    """Starts the measured programs. A child's ru_maxrss keeps the resident
    size of the process it was forked from, so children forked from this
    (large) interpreter cannot show less than its size. GNU time forks them
    from a small process and reports their own peak; without it, the peak
    of /bin/true is printed as the floor below which figures mean nothing."""

    def __init__(self, scratch):
        self.rss_file = os.path.join(scratch, "maxrss")
        self.wrapper = []
        probe = ["/usr/bin/time", "-f", "%M", "-o", self.rss_file, "true"]
        if os.access(probe[0], os.X_OK):
            try:
                subprocess.run(probe, check=True, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
                self.wrapper = probe[:-1]
            except (OSError, subprocess.CalledProcessError):
                pass
        self.pin = []
        self.floor_kib = 0 if self.wrapper else Run(self, ["true"], os.devnull).maxrss_kib
        taskset = shutil.which("taskset")
        if taskset and subprocess.run([taskset, "-c", "0", "true"],
                                      stderr=subprocess.DEVNULL).returncode == 0:
            self.pin = [taskset, "-c", "0"]

    def startup_ms(self):
        """Processor time of starting a program that does nothing, which
        every measured time and every reference time includes."""
        runs = [Run(self, self.pin + ["true"], os.devnull).cpu_seconds for _ in range(5)]
        return 1000 * statistics.median(runs)

    def floor_mib(self, program):
        """Peak memory of a program that only prints its version: what its
        libraries cost before it reads anything."""
        return Run(self, [program, "--version"], os.devnull).maxrss_kib / 1024

    def describe(self):
        pinned = "; on processor 0" if self.pin else ""
        if self.wrapper:
            return "peak memory from /usr/bin/time" + pinned
        return ("peak memory from wait4, not below this interpreter's %.1f MiB"
                % (self.floor_kib / 1024)) + pinned


class Run:
    """One child process: wall time, peak memory, status and standard error.
    It is started by posix_spawn: a child forked from this interpreter first
    copies its page tables and then tears them down at exec, processor time
    charged to the child that can exceed what cat takes to read a megabyte."""

    def __init__(self, launcher, argv, stdout_path):
        argv = launcher.wrapper + argv
        with open(stdout_path, "wb") as out, tempfile.TemporaryFile() as err, \
                open(os.devnull, "rb") as nothing:
            actions = [(os.POSIX_SPAWN_DUP2, nothing.fileno(), 0),
                       (os.POSIX_SPAWN_DUP2, out.fileno(), 1),
                       (os.POSIX_SPAWN_DUP2, err.fileno(), 2)]
            start = time.perf_counter()
            pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
            _, status, usage = os.wait4(pid, 0)
            self.seconds = time.perf_counter() - start
            self.status = os.waitstatus_to_exitcode(status)
            self.cpu_seconds = usage.ru_utime + usage.ru_stime
            self.system_seconds = usage.ru_stime
            self.maxrss_kib = usage.ru_maxrss
            if launcher.wrapper:
                with open(launcher.rss_file) as f:
                    self.maxrss_kib = int(f.read().split()[-1])
            err.seek(0)
            self.stderr = err.read().decode("utf-8", "replace")


class Case:
    """A program run measured against cat of the files it reads, or of the
    files named in compared (such as what the program writes)."""

    def __init__(self, name, argv, reads, output, reference=("cat",), goal=None, compared=None):
        self.name, self.argv, self.reads, self.output = name, argv, reads, output
        self.reference = list(reference)
        self.compared = compared or reads
        self.goal = goal  # the most cpu time as a multiple of the reference's
        self.times, self.cpu_times, self.cat_times, self.system_times = [], [], [], []
        self.maxrss_kib, self.warnings = 0, 0
        self.failure = None

    def measure(self, launcher, reps):
        # The program first: a reference may read what it writes.
        for _ in range(reps):
            run = Run(launcher, launcher.pin + self.argv, os.devnull)
            cat = Run(launcher, launcher.pin + self.reference + self.compared, os.devnull)
            if run.status != 0 or cat.status != 0:
                tail = run.stderr.strip().splitlines()[-5:]
                self.failure = "status %d: %s" % (run.status, " | ".join(tail))
                return
            if not os.path.isfile(self.output):
                self.failure = "no output file"
                return
            self.cat_times.append(cat.cpu_seconds)
            self.cpu_times.append(run.cpu_seconds)
            self.system_times.append(run.system_seconds)
            self.times.append(run.seconds)
            self.maxrss_kib = max(self.maxrss_kib, run.maxrss_kib)
            self.warnings = run.stderr.count("Warning:")

    @property
    def seconds(self):
        return statistics.median(self.times)

    @property
    def cpu_seconds(self):
        return statistics.median(self.cpu_times)

    @property
    def system_share(self):
        """The part of the processor time spent in the kernel (reading,
        mapping, page faults)."""
        return statistics.median(self.system_times) / max(self.cpu_seconds, 1e-6)

    @property
    def ratio(self):
        return self.cpu_seconds / max(statistics.median(self.cat_times), 1e-6)

    @property
    def memory_above_input_mib(self):
        return (self.maxrss_kib * 1024 - self.largest_input) / 2**20

    @property
    def largest_input(self):
        return max(os.path.getsize(p) for p in set(self.reads))

    @property
    def output_size(self):
        return os.path.getsize(self.output)


def pagoril_case(build, inputs, scratch, layout, count, codepages, shape="bmp"):
    argv = [os.path.join(build, "pagoril")] + ({"FONT": [], "NT": ["--nt"],
                                                "DRFONT": ["--drfont"]}[layout])
    reads = []
    for name, number in codepages:
        argv.append("+%d=%s" % (number, name))
        for height in CELL_HEIGHTS:
            argv.append(inputs.fonts[(shape, count, height)])
            reads.append(inputs.fonts[(shape, count, height)])
    output = os.path.join(scratch, "out-%s-%s-%d-%d.cpi" % (shape, layout, count, len(codepages)))
    argv.append(output)
    name = "pagoril %-6s %-6s %2d cp x 3 x %5d" % (layout, shape, len(codepages), count)
    reference = ("zcat",) if shape == "gzip" else ("cat",)
    goal = GOAL_GZIP if shape == "gzip" else GOAL_PAGORIL
    return Case(name, argv, reads, output, reference, goal)


def glyvane_case(build, inputs, scratch, count, shape="plain"):
    source = inputs.descriptions[(shape, count)]
    output = os.path.join(scratch, "out-%s-%d.psf" % (shape, count))
    argv = [os.path.join(build, "glyvane"), source, output]
    return Case("glyvane %-14s x %5d" % (shape, count), argv, [source], output, ("wc", "-l"),
                GOAL_GLYVANE)


class GlyvaneDirections:
    """glyvane's runs from a PSF font: to the text description (against cat of
    the description it writes), a codepage's cut (against cat of the font:
    what it writes is too small to time), the written description read back
    (against wc -l of it, as for descriptions), and PNG pictures of a large
    and a small font, for peak memory."""

    def __init__(self, build, inputs, scratch, count):
        program = os.path.join(build, "glyvane")
        font = inputs.fonts[("bmp", count, 16)]
        text = os.path.join(scratch, "written-%d.txt" % count)
        self.to_text = Case("glyvane %-14s x %5d" % ("--text", count),
                            [program, "--text", font, text], [font], text,
                            goal=GOAL_GLYVANE, compared=[text])
        cut = os.path.join(scratch, "cut-850-%d.psf" % count)
        self.codepage = Case("glyvane %-14s x %5d" % ("--codepage=850", count),
                             [program, "--codepage=850", font, cut], [font], cut,
                             goal=GOAL_GLYVANE)
        back = os.path.join(scratch, "read-back-%d.psf" % count)
        self.read_back = Case("glyvane %-14s x %5d" % ("written text", count),
                              [program, text, back], [text], back, ("wc", "-l"), GOAL_GLYVANE)
        self.pictures = []
        for glyphs in (count, PICTURE_SMALL):
            font = inputs.fonts[("bmp", glyphs, 16)]
            picture = os.path.join(scratch, "picture-%d.png" % glyphs)
            self.pictures.append(Case("glyvane %-14s x %5d" % ("--png", glyphs),
                                      [program, "--png", font, picture], [font], picture))
        bdf = inputs.bdf
        converted = os.path.join(scratch, "unilike-%d.psf" % inputs.bdf_count)
        self.from_bdf = Case("glyvane %-14s x %5d" % ("BDF 8/16x16", inputs.bdf_count),
                             [program, "--width=16", bdf, converted], [bdf], converted,
                             goal=GOAL_GLYVANE)

    @property
    def cases(self):
        # the description is written before it is read back
        return [self.to_text, self.codepage, self.read_back] + self.pictures + [self.from_bdf]

    def print_memory(self):
        large, small = self.pictures
        if large.failure or small.failure:
            return
        font = os.path.getsize(large.reads[0])
        growth = (large.maxrss_kib - small.maxrss_kib) / 1024
        print("\npicture peak memory: %s %.1f MiB, %s %.1f MiB; growth %.1f MiB for a font of "
              "%.2f MiB (%.2f x the font)" % (
                  large.name.split()[-1] + " glyphs", large.maxrss_kib / 1024,
                  small.name.split()[-1] + " glyphs", small.maxrss_kib / 1024, growth,
                  font / 2**20, growth * 2**20 / max(font, 1)))
        if not self.codepage.failure:
            print("  the same font cut to a codepage (read, no picture): %.1f MiB; the picture "
                  "adds %.1f MiB" % (self.codepage.maxrss_kib / 1024,
                                     (large.maxrss_kib - self.codepage.maxrss_kib) / 1024))
        bdf = self.from_bdf
        if not bdf.failure:
            print("BDF peak memory: %.1f MiB for a BDF of %.2f MiB, a PSF of %.2f MiB" % (
                bdf.maxrss_kib / 1024, bdf.largest_input / 2**20, bdf.output_size / 2**20))


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", help="build folder holding pagoril and glyvane")
    parser.add_argument("--build", dest="build_option", metavar="DIR",
                        help="the same as the positional argument (default: build)")
    parser.add_argument("--quick", action="store_true",
                        help="small inputs and one repetition, for a smoke test")
    parser.add_argument("--reps", type=int, help="repetitions of each measurement")
    parser.add_argument("--codepages", type=int, default=len(CODEPAGES),
                        help="codepages in the large runs (default: all %d)" % len(CODEPAGES))
    parser.add_argument("--scratch", metavar="DIR",
                        help="folder for the inputs and outputs (default: a temporary one)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    args = parser.parse_args()
    args.build = args.build_option or args.build or "build"
    if not 4 <= args.codepages <= len(CODEPAGES):
        parser.error("--codepages must be between 4 and %d" % len(CODEPAGES))
    return args


def print_table(cases, large, small, cp_large, cp_small):
    print()
    print("%-39s %8s %8s %5s %6s %8s %9s %8s %8s %8s" % (
        "run", "wall s", "cpu s", "sys %", "ref", "x ref", "peak MiB", "-input", "/ output",
        "warnings"))
    for case in cases:
        if case.failure:
            print("%-39s %s" % (case.name, "FAILED " + case.failure))
            continue
        rss = case.maxrss_kib * 1024
        print("%-39s %8.3f %8.3f %5.0f %6s %8.2f %9.1f %8.2f %8.2f %8d" % (
            case.name, case.seconds, case.cpu_seconds, 100 * case.system_share,
            case.reference[0], case.ratio,
            rss / 2**20, (rss - case.largest_input) / 2**20, rss / max(case.output_size, 1),
            case.warnings))
    print("(sys %: kernel part of the cpu time; x ref: cpu time / the reference's; -input: peak "
          "MiB above the largest input)")


def growth_ratio(big, little):
    return big.cpu_seconds / max(little.cpu_seconds, 1e-6)


def print_growth(label, big, little, factor):
    if big.failure or little.failure:
        return
    print("%-52s %7.2f  (inputs x%g)" % (label, growth_ratio(big, little), factor))


def missed_goals(cases, growth):
    """Lines naming each goal a measured run missed."""
    missed = []
    for case in cases:
        if case.failure:
            continue
        if case.goal is not None and case.ratio > case.goal:
            missed.append("%s: %.2f x %s, goal %.1f" % (case.name, case.ratio, case.reference[0],
                                                        case.goal))
        if case.memory_above_input_mib > GOAL_MEMORY_MIB:
            missed.append("%s: peak %.1f MiB above the largest input, goal %.1f" % (
                case.name, case.memory_above_input_mib, GOAL_MEMORY_MIB))
    for label, big, little, factor in growth:
        if "codepages" in label and not (big.failure or little.failure):
            if growth_ratio(big, little) > factor * GOAL_CODEPAGE_GROWTH:
                missed.append("%s: %.2f, goal %.2f" % (label, growth_ratio(big, little),
                                                       factor * GOAL_CODEPAGE_GROWTH))
    return missed


def main():
    args = parse_arguments()
    build = os.path.abspath(args.build)
    missing = [p for p in ("pagoril", "glyvane") if not os.access(os.path.join(build, p), os.X_OK)]
    if missing:
        print("run_bench: no %s in %s" % (" or ".join(missing), build), file=sys.stderr)
        return 2
    large, small = (4096, 1024) if args.quick else (FULL_BMP, 4096)
    bdf_count = 2048 if args.quick else BDF_GLYPHS
    reps = args.reps or (1 if args.quick else 3)
    # The quick run only shows that every case still works: a few codepages do.
    all_cps = CODEPAGES[:min(args.codepages, 8) if args.quick else args.codepages]
    quarter = all_cps[::4]

    scratch = args.scratch or tempfile.mkdtemp(prefix="psf-bench-")
    os.makedirs(scratch, exist_ok=True)
    started = time.perf_counter()
    try:
        launcher = Launcher(scratch)
        inputs = Inputs(scratch, large, small, bdf_count)
        print("inputs: %d and %d glyphs, cells 8x16 8x14 8x8, %d and %d codepages, a BDF font "
              "of %d glyphs, %d repetition(s), programs from %s" % (
                  large, small, len(all_cps), len(quarter), bdf_count, reps, build))
        print("generated in %.1f s in %s; %s" % (time.perf_counter() - started, scratch,
                                                 launcher.describe()))
        print("peak memory of --version: pagoril %.1f MiB, glyvane %.1f MiB; cpu time of "
              "starting true: %.1f ms" % (launcher.floor_mib(os.path.join(build, "pagoril")),
                                          launcher.floor_mib(os.path.join(build, "glyvane")),
                                          launcher.startup_ms()))
        sys.stdout.flush()
        cases, growth = [], []
        for layout in ("FONT", "NT", "DRFONT"):
            full = pagoril_case(build, inputs, scratch, layout, large, all_cps)
            fewer_glyphs = pagoril_case(build, inputs, scratch, layout, small, all_cps)
            fewer_pages = pagoril_case(build, inputs, scratch, layout, large, quarter)
            cases += [full, fewer_glyphs, fewer_pages]
            growth.append(("pagoril %s glyphs %d / %d" % (layout, large, small),
                           full, fewer_glyphs, large / small))
            growth.append(("pagoril %s codepages %d / %d" % (layout, len(all_cps), len(quarter)),
                           full, fewer_pages, len(all_cps) / len(quarter)))
            for shape in ("planes", "gzip"):
                full = pagoril_case(build, inputs, scratch, layout, large, all_cps, shape)
                fewer_pages = pagoril_case(build, inputs, scratch, layout, large, quarter, shape)
                cases += [full, fewer_pages]
                growth.append(("pagoril %s %s codepages %d / %d" % (
                    layout, shape, len(all_cps), len(quarter)), full, fewer_pages,
                    len(all_cps) / len(quarter)))
        big_text = glyvane_case(build, inputs, scratch, large)
        small_text = glyvane_case(build, inputs, scratch, small)
        indented = glyvane_case(build, inputs, scratch, large, "indented")
        cases += [big_text, small_text, indented]
        growth.append(("glyvane glyphs %d / %d" % (large, small), big_text, small_text,
                       large / small))
        directions = GlyvaneDirections(build, inputs, scratch, large)
        cases += directions.cases

        for case in cases:
            case.measure(launcher, reps)
            state = "failed" if case.failure else "%.3f s" % case.seconds
            print("  %-39s %s" % (case.name, state))
            sys.stdout.flush()

        print_table(cases, large, small, len(all_cps), len(quarter))
        print("\ngrowth (cpu time of the larger run / cpu time of the smaller run):")
        for label, big, little, factor in growth:
            print_growth(label, big, little, factor)
        directions.print_memory()
        if args.quick:
            print("\ngoals: not judged on the small inputs of --quick")
        else:
            missed = missed_goals(cases, growth)
            print("\ngoals missed: %s" % ("none" if not missed else len(missed)))
            for line in missed:
                print("  " + line)
        print("\ntotal %.1f s" % (time.perf_counter() - started))
        return 1 if any(case.failure for case in cases) else 0
    finally:
        if not args.keep and not args.scratch:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
