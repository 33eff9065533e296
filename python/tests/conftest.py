"""Shared fixtures of the orvex module tests: generated scans and what the C++ readers read from them.

CTest runs these with Debian's python3 and PYTHONPATH set to the build's python folder; ORVEX_TOOL names the
orvex tool and ORVEX_REFERENCE the orvex_py_reference program.
"""
import os
import subprocess

import numpy as np
import pytest

TOOL = os.environ.get("ORVEX_TOOL", "orvex")
REFERENCE = os.environ.get("ORVEX_REFERENCE", "orvex_py_reference")


def generate(folder, name, fmt, cols=7, rows=5, *options):
    """Writes a generated scan (orvex generate) to folder/name and returns its path."""
    path = os.path.join(str(folder), name)
    subprocess.run([TOOL, "generate", "--format", fmt, "--cols", str(cols), "--rows", str(rows)] + list(options)
                   + [path], check=True, stdout=subprocess.DEVNULL)
    return path


def truncate(path, keep_fraction):
    """Cuts the file to the given share of its bytes (a scan that ends early)."""
    size = os.path.getsize(path)
    with open(path, "r+b") as f:
        f.truncate(int(size * keep_fraction))
    return path


def reference(path, orientation, folder, square=False):
    """What the C++ reader (one thread) reads from path: (meta dict, {column name: flat numpy array}); the meta
    dict also holds "laue_table", and, for a file the reader took, "indexed" (flat uint8) and "colours" (flat
    uint8 triples of the batch colouring with the filter's defaults)."""
    out = os.path.join(str(folder), "reference-" + os.path.basename(path) + "-" + orientation + ("-sq" if square else ""))
    os.makedirs(out, exist_ok=True)
    subprocess.run([REFERENCE, path, orientation, out] + (["square"] if square else []), check=True,
                   stdout=subprocess.DEVNULL)
    meta = {}
    columns = {}
    with open(os.path.join(out, "meta.txt")) as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition(" ")
            if key == "column":
                dtype, name = value.split(" ", 1)
                columns[name] = np.fromfile(os.path.join(out, name + ".bin"), dtype=dtype)
            elif key == "laue_table":
                meta[key] = [int(v) for v in value.split()]
            else:
                meta[key] = int(value)
    if meta["code"] >= 0:
        meta["indexed"] = np.fromfile(os.path.join(out, "indexed.bin"), dtype=np.uint8)
        meta["colours"] = np.fromfile(os.path.join(out, "colours.bin"), dtype=np.uint8).reshape(-1, 3)
    return meta, columns


@pytest.fixture
def scan_dir(tmp_path):
    return tmp_path
