#!/usr/bin/env python3
"""Writes the seed corpora of the scan-reader fuzz targets from small scans
made by the project's sample-scan generator (`orvex generate`): the scans
themselves (LF and CRLF, one and two phases, 8 to 10 .ang columns, decimal
commas) and variants of them that readers must also survive (truncated data,
header only, no final line end, hexagonal grid, missing row count, no phases).

The data-line scanner's target gets the data lines of those scans, one a
seed, and lines with the number forms that take the exact fallbacks.

usage: make_seeds.py ORVEX_BINARY OUTDIR
    (writes OUTDIR/AngReaderFuzz, OUTDIR/CtfReaderFuzz, OUTDIR/EbsdValueScannerFuzz, OUTDIR/RowRangeFuzz)

The row-range target gets every scan seed with an options byte after it
(format, orientation, pieces), and scans whose lines do not follow the grid:
a line removed, one repeated, a short row, a last line at Y 0.
"""
import os
import subprocess
import sys


def generate(orvex, path, *options):
    subprocess.run([orvex, "generate", *options, path], check=True, stdout=subprocess.DEVNULL)
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def split_header(data, is_header):
    lines = data.splitlines(keepends=True)
    header = [l for l in lines if is_header(l)]
    return header, lines[len(header):]


def main():
    orvex, out = sys.argv[1], sys.argv[2]
    ang_dir = os.path.join(out, "AngReaderFuzz")
    ctf_dir = os.path.join(out, "CtfReaderFuzz")
    os.makedirs(ang_dir, exist_ok=True)
    os.makedirs(ctf_dir, exist_ok=True)

    small = ["--cols", "4", "--rows", "3"]
    ang = lambda name, *o: generate(orvex, os.path.join(ang_dir, name), "--format", "ang", *small, *o)
    ctf = lambda name, *o: generate(orvex, os.path.join(ctf_dir, name), "--format", "ctf", *small, *o)

    base = ang("two-phases.ang", "--phases", "2")
    ang("one-phase-crlf.ang", "--crlf", "--seed", "2")
    ang("eight-columns.ang", "--ang-columns", "8", "--seed", "3")
    ang("nine-columns.ang", "--ang-columns", "9", "--phases", "2", "--seed", "4")
    header, data = split_header(base, lambda l: l.startswith(b"#"))
    write(os.path.join(ang_dir, "truncated.ang"), b"".join(header + data[: len(data) // 2]))
    write(os.path.join(ang_dir, "header-only.ang"), b"".join(header))
    write(os.path.join(ang_dir, "no-final-eol.ang"), base.rstrip(b"\r\n"))
    write(os.path.join(ang_dir, "hexagonal.ang"), base.replace(b"SqrGrid", b"HexGrid"))
    write(os.path.join(ang_dir, "no-rows.ang"),
          b"".join(l for l in base.splitlines(keepends=True) if not l.startswith(b"# NROWS")))

    base = ctf("two-phases.ctf", "--phases", "2")
    ctf("one-phase-crlf.ctf", "--crlf", "--seed", "2")
    ctf("decimal-comma.ctf", "--decimal-comma", "--seed", "3")
    lines = base.splitlines(keepends=True)
    columns = next(i for i, l in enumerate(lines) if l.startswith(b"Phase\tX\t"))
    write(os.path.join(ctf_dir, "truncated.ctf"), b"".join(lines[: columns + 4]))
    write(os.path.join(ctf_dir, "header-only.ctf"), b"".join(lines[: columns + 1]))
    write(os.path.join(ctf_dir, "no-final-eol.ctf"), base.rstrip(b"\r\n"))
    phases = next(i for i, l in enumerate(lines) if l.startswith(b"Phases\t"))
    write(os.path.join(ctf_dir, "no-phases.ctf"),
          b"".join(lines[:phases] + [b"Phases\t0\n"] + lines[phases + 3:]))

    # Row ranges: the options byte is the input's last (bit 4: .ctf; bits
    # 0-3 orientation and hexagonal grid as square; bits 5-6 pieces - 2).
    ranges_dir = os.path.join(out, "RowRangeFuzz")
    os.makedirs(ranges_dir, exist_ok=True)
    wide = ["--cols", "6", "--rows", "5"]
    ang_wide = generate(orvex, os.path.join(ranges_dir, "wide.ang"), "--format", "ang", *wide)
    ctf_wide = generate(orvex, os.path.join(ranges_dir, "wide.ctf"), "--format", "ctf", *wide)
    os.remove(os.path.join(ranges_dir, "wide.ang"))
    os.remove(os.path.join(ranges_dir, "wide.ctf"))
    for name, data, is_header, flag in (("ang", ang_wide, lambda l: l.startswith(b"#"), 0),
                                        ("ctf", ctf_wide, lambda l: not l[:1].isdigit(), 16)):
        head, rows = split_header(data, is_header)
        variants = {"plain": rows, "line-removed": rows[:9] + rows[10:], "line-repeated": rows[:9] + rows[8:],
                    "short-row": rows[:14] + rows[17:], "last-y-zero": rows}
        for variant, body in variants.items():
            text = b"".join(head + body)
            if variant == "last-y-zero":
                text = b"".join(head + body[:-1])
                text += (b"1\t0\t0\n" if flag else b"0 0 0 0 0 0 0 0 0 0\n")
            for options in (0, 1, 3, 0x21, 0x43, 0x60):
                write(os.path.join(ranges_dir, "%s-%s-%02x" % (variant, name, options)), text + bytes([options | flag]))
    for directory, flag in ((ang_dir, 0), (ctf_dir, 16)):
        for seed in sorted(os.listdir(directory)):
            with open(os.path.join(directory, seed), "rb") as f:
                data = f.read()
            write(os.path.join(ranges_dir, seed + "-pieces"), data + bytes([0x21 | flag]))

    # CprReaderFuzz: 2-byte length, the .cpr text, the .crc, options last.
    cpr_dir = os.path.join(out, "CprReaderFuzz")
    os.makedirs(cpr_dir, exist_ok=True)
    for name, extra in (("one-phase", []), ("two-phases", ["--phases", "2", "--seed", "5"])):
        stem = os.path.join(cpr_dir, name)
        generate(orvex, stem + ".cpr", "--format", "cpr", *small, *extra)
        text = open(stem + ".cpr", "rb").read()
        records = open(stem + ".crc", "rb").read()
        os.remove(stem + ".cpr")
        os.remove(stem + ".crc")
        for options, crc in ((0, records), (3, records), (0, records[: len(records) // 2])):
            write(f"{stem}-{options}-{len(crc)}", len(text).to_bytes(2, "little") + text + crc + bytes([options]))

    scanner_dir = os.path.join(out, "EbsdValueScannerFuzz")
    os.makedirs(scanner_dir, exist_ok=True)
    ang_lines = [l for l in open(os.path.join(ang_dir, "two-phases.ang"), "rb").read().splitlines()
                 if not l.startswith(b"#")]
    ctf_lines = lines[columns + 1:]
    comma_lines = open(os.path.join(ctf_dir, "decimal-comma.ctf"), "rb").read().splitlines()[columns + 1:]
    hostile = [b"1e5 -2.5E-3 +7 nan -inf 0x1p3 .5 5. -.25 3.4028236e38",
               b"1 16777217 16777216.5 9007199254740993 0.50000002980232239 1.4e-45 2147483648 4294967297",
               b"  4.62797\x00 0.25234", b"1.5.3 2,5 12abc --1 - . -.",
               b" " * 1000 + b"1.25 2 3", b"123456789012345678901234567890.5 0." + b"0" * 30 + b"1"]
    for i, line in enumerate(ang_lines[:4] + ctf_lines[:4] + comma_lines[:4] + hostile):
        write(os.path.join(scanner_dir, "line-%02d" % i), line.rstrip(b"\r\n"))


if __name__ == "__main__":
    main()
