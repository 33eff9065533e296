"""Volumes imported from a stack with a slice that ends early (and a hexagonal slice whose square image has points
no file point fills): the points the file never supplied are stored as unindexed, so that the volume readers (the
module's Volume, `orvex grains`) and any reader of the usual rules (.ang confidence index below 0, .ctf phase 0)
count them so; the import says which file lacked how many points; nothing else of the volume changes."""
import json
import os
import subprocess

import numpy as np
import pytest

import orvex
from conftest import TOOL

SLICES, CUT, KEEP = 3, 1, 30
NOT_INDEXED_ANGLE = np.float32(4 * np.pi)


def cut_after(path, lines):
    """Keeps the header of the scan file and its first `lines` data lines."""
    with open(path) as f:
        text = f.read().splitlines(True)
    if path.endswith(".ang"):
        header = [line for line in text if line.startswith("#")]
    else:
        header = text[:[k for k, line in enumerate(text) if line.startswith("Phase\t")][0] + 1]
    with open(path, "w") as f:
        f.write("".join(header + text[len(header):len(header) + lines]))


def stack(folder, fmt, *generate_options):
    """Generated slices in folder/full and the same with slice CUT cut after KEEP lines in folder/cut."""
    paths = {}
    for kind in ("full", "cut"):
        prefix = os.path.join(str(folder), kind, "s_")
        os.makedirs(os.path.dirname(prefix))
        paths[kind] = ["%s%d.%s" % (prefix, k, fmt) for k in range(SLICES)]
        # One slice at a time (a stack is generated on a square grid only).
        for k, path in enumerate(paths[kind]):
            subprocess.run([TOOL, "generate", "--format", fmt, "--phases", "2", "--seed", str(4 + k)]
                           + list(generate_options) + [path], check=True, stdout=subprocess.DEVNULL)
    cut_after(paths["cut"][CUT], KEEP)
    return paths


def supplied_points(rows, odd, even):
    """Which points of the slice's square image the cut file supplies (an
    independent model): row r holds `odd` file points (rows 0, 2, ...) or
    `even` (rows 1, 3, ...); a square grid (even None) one per image point;
    a hexagonal one's image has half its step, its row r's file point j at
    image column 2 j + r % 2, and fills the image points at most one column
    from a file point of their row that is among the first KEEP lines."""
    if even is None:
        mask = np.zeros(rows * odd, dtype=bool)
        mask[:KEEP] = True
        return mask
    width = max(2 * odd - 1, 2 * even)
    mask = np.zeros((rows, width), dtype=bool)
    start = 0
    for r in range(rows):
        length = odd if r % 2 == 0 else even
        for j in range(length):
            if start + j < KEEP:
                x = 2 * j + r % 2
                mask[r, max(0, x - 1):x + 2] = True
        start += length
    return mask.ravel()


CASES = [
    # format, generate options, points of rows 0, 2, ... and 1, 3, ...
    ("ang", ["--cols", "12", "--rows", "8"], 12, None),
    ("ctf", ["--cols", "12", "--rows", "8"], 12, None),
    # A hexagonal grid whose odd rows are two points shorter: the ends of
    # those rows in the square image are filled by no point of the file.
    ("ang", ["--cols", "6", "--even-cols", "4", "--rows", "8", "--grid", "hex"], 6, 4),
]


@pytest.mark.parametrize("fmt,options,odd,even", CASES, ids=["ang", "ctf", "hex"])
def test_points_a_slice_never_supplied_are_unindexed_in_the_volume(tmp_path, fmt, options, odd, even):
    paths = stack(tmp_path, fmt, *options)
    cut_slice = paths["cut"][CUT]
    full_volume, tool_volume, python_volume = (str(tmp_path / n) for n in ("full.h5ebsd", "tool.h5ebsd",
                                                                           "python.h5ebsd"))
    subprocess.run([TOOL, "import", "--output", full_volume] + paths["full"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    tool = subprocess.run([TOOL, "import", "--output", tool_volume] + paths["cut"], check=True,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, universal_newlines=True)
    with pytest.warns(orvex.ReadWarning, match="stored as unindexed"):
        values = orvex.import_scans(paths["cut"], python_volume)

    supplied = supplied_points(8, odd, even)
    missing = int((~supplied).sum())
    message = "%s: %d of the %d points of the slice were not supplied by the file (it holds %d data points)" % (
        cut_slice, missing, supplied.size, KEEP)
    assert message in tool.stderr
    assert any(level == "warning" and message in text for level, text in values["messages"])

    full = orvex.read_volume(full_volume)
    # The slice's own read (the scan front ends' rule) calls the same points
    # unindexed as the volume.
    scan = orvex.read(cut_slice, orientation="none", hex_as_square=True)
    for path in (tool_volume, python_volume):
        volume = orvex.read_volume(path)
        assert volume.shape == full.shape and volume.indexed[CUT].size == supplied.size
        layer = volume.indexed[CUT].ravel()
        assert np.array_equal(layer, scan.indexed.ravel())
        assert not layer[~supplied].any()
        assert np.array_equal(layer[supplied], full.indexed[CUT].ravel()[supplied])
        # Only the marks of the unsupplied points differ from the full stack.
        for name, column in volume.columns.items():
            for z in range(SLICES):
                ours, theirs = column[z].ravel(), full.columns[name][z].ravel()
                if z != CUT:
                    assert np.array_equal(ours, theirs), (name, z)
                else:
                    assert np.array_equal(ours[supplied], theirs[supplied]), name
        stored = {n: volume.columns[n][CUT].ravel()[~supplied] for n in volume.columns}
        if fmt == "ang":
            assert (stored["Confidence Index"] == -1).all()
            for name in ("Phi1", "Phi", "Phi2"):
                assert (stored[name] == NOT_INDEXED_ANGLE).all(), name
        else:
            assert (stored["PhaseData"] == 0).all()
        # orvex grains leaves them out as not indexed.
        summary = subprocess.run([TOOL, "grains", path, "--json"], check=True, stdout=subprocess.PIPE,
                                 universal_newlines=True).stdout
        assert json.loads(summary)["summary"]["excluded_points"] == int((~volume.indexed).sum())


def test_a_complete_square_stack_says_nothing_of_missing_points(tmp_path):
    paths = stack(tmp_path, "ang", "--cols", "6", "--rows", "4")
    values = orvex.import_scans(paths["full"], str(tmp_path / "full.h5ebsd"))
    assert not [text for _, text in values["messages"] if "not supplied" in text]
