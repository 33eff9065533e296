"""orvex.read of the instruments' own files against the text file of the same generated scan: the Oxford .cpr/.crc
and .h5oina read as the .ctf does, EDAX OIM .h5 as the .ang does (columns, header values, phases, indexed points and
colours)."""
import numpy as np
import pytest

import orvex
from conftest import generate

CASES = [
    ("ctf", "cpr", "cpr"),
    ("ctf", "h5oina", "h5oina"),
    ("ang", "edax-h5", "h5"),
]


@pytest.mark.parametrize("text_format,fmt,ext", CASES)
@pytest.mark.parametrize("orientation", ["none", "upper-right"])
def test_reads_as_the_text_file(scan_dir, text_format, fmt, ext, orientation):
    options = ["--phases", "2", "--seed", "3"]
    text = orvex.read(generate(scan_dir, "scan." + text_format, text_format, 23, 17, *options), orientation=orientation)
    other = orvex.read(generate(scan_dir, "scan." + ext, fmt, 23, 17, *options), orientation=orientation)
    assert other.format == fmt
    assert other.shape == text.shape and other.num_points == text.num_points == other.points_read
    assert set(other.columns) == set(text.columns)
    angles = {"Phi1", "Phi", "Phi2", "MeanAngularDeviation"} if text_format == "ctf" else set()
    for name, column in text.columns.items():
        assert other.columns[name].dtype == column.dtype, name
        if name in angles:  # radians in the Oxford files, degrees in the columns
            np.testing.assert_allclose(other.columns[name], column, atol=1e-4, err_msg=name)
        else:
            np.testing.assert_array_equal(other.columns[name], column, err_msg=name)
    np.testing.assert_array_equal(other.indexed, text.indexed)
    assert other.phase_laue == text.phase_laue
    assert [p.get("PhaseName", p.get("MaterialName")) for p in other.phases] == \
        [p.get("PhaseName", p.get("MaterialName")) for p in text.phases]
    for key in ("XStep", "YStep", "XCells", "YCells", "NCOLS_ODD", "NROWS", "XSTEP"):
        if key in text.header:
            assert other.header[key] == pytest.approx(text.header[key], rel=1e-6), key
    np.testing.assert_array_equal(other.ipf_colors(), text.ipf_colors())


def test_picks_a_scan_of_an_edax_file(scan_dir):
    path = generate(scan_dir, "one.h5", "edax-h5", 5, 4)
    assert orvex.read(path, scan="Scan 1").num_points == 20
    with pytest.raises(orvex.ReadError) as refused:
        orvex.read(path, scan="Scan 7")
    assert "Scan 7" in str(refused.value)


def test_refuses_a_truncated_crc(scan_dir):
    path = generate(scan_dir, "map.cpr", "cpr", 6, 5)
    crc = path[:-3] + "crc"
    with open(crc, "r+b") as f:
        f.truncate(40)
    with pytest.raises(orvex.ReadError) as refused:
        orvex.read(path)
    assert "map.crc" in str(refused.value) and refused.value.code == -600
