"""orvex.read against the C++ readers on generated scans: values, header, phases, hand-over without a copy,
memory given back, and the errors."""
import ctypes
import errno
import gc
import pathlib
import json
import os
import subprocess
import tracemalloc
import warnings

import numpy as np
import pytest

import orvex
from conftest import TOOL, generate, reference, truncate

# Every kind of file the generator writes (format, generator options, read as a square image), and the same cut
# short.
VARIANTS = [
    ("ang", [], False),
    ("ang", ["--phases", "2"], False),
    ("ang", ["--ang-columns", "9"], False),
    ("ang", ["--ang-columns", "8"], False),
    ("ang", ["--crlf"], False),
    ("ang", ["--no-grid-size"], False),
    ("ang", ["--unindexed", "--phases", "2"], False),
    ("ang", ["--grid", "hex"], False),
    ("ang", ["--grid", "hex", "--phases", "2"], True),
    ("ctf", [], False),
    ("ctf", ["--phases", "2"], False),
    ("ctf", ["--decimal-comma"], False),
    ("ctf", ["--crlf", "--decimal-comma"], False),
]
CASES = [v + (False,) for v in VARIANTS] + [v + (True,) for v in VARIANTS]


def case_id(case):
    fmt, opts, square, cut = case
    return "-".join([fmt] + [o.lstrip("-") for o in opts] + (["square"] if square else [])
                    + (["truncated"] if cut else []))


def same_bits(a, b):
    """Equal element for element, NaN payloads included."""
    return a.dtype == b.dtype and a.shape == b.shape and np.array_equal(a.view(np.uint32), b.view(np.uint32))


def read_quietly(path, **kwargs):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", orvex.ReadWarning)
        return orvex.read(path, **kwargs)


@pytest.mark.parametrize("case", CASES, ids=[case_id(c) for c in CASES])
def test_columns_equal_the_cpp_readers(scan_dir, case):
    fmt, opts, square, cut = case
    path = generate(scan_dir, "scan." + fmt, fmt, 9, 6, *opts)
    if cut:
        truncate(path, 0.8)
    meta, expected = reference(path, "none", scan_dir, square)
    if cut:
        with pytest.warns(orvex.ReadWarning, match="Premature End Of File"):
            scan = orvex.read(path, hex_as_square=square)
        assert scan.points_read < scan.num_points
    elif "--no-grid-size" in opts:
        # The layout from the positions is said in a warning.
        with pytest.warns(orvex.ReadWarning, match="X and Y positions"):
            scan = orvex.read(path, hex_as_square=square)
    else:
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            scan = orvex.read(path, hex_as_square=square)
    hexagonal = "hex" in opts
    assert (scan.format, scan.grid) == (fmt, "hexagonal" if hexagonal else "square")
    assert scan.shape == (meta["rows"], meta["cols"])
    if not (cut and "--no-grid-size" in opts):  # a cut file without grid size has fewer rows of positions
        assert scan.shape == (6, 17 if square else 9)
    assert (scan.num_points, scan.points_read) == (meta["num_points"], meta["points_read"])
    # A hexagonal grid as the file holds it has no rectangle: its columns are flat, in file order.
    shape = (scan.num_points,) if hexagonal and not square else scan.shape
    assert list(scan.columns) == list(expected)
    for name, values in expected.items():
        column = scan.columns[name]
        assert column.shape == shape, name
        assert same_bits(column.ravel(), values), name
    assert scan.phase_laue == meta["laue_table"]
    assert scan.indexed.dtype == np.bool_ and scan.indexed.shape == shape
    assert np.array_equal(scan.indexed.ravel(), meta["indexed"] != 0)
    # The map with the filter's defaults is the C++ batch's on the same scan.
    assert np.array_equal(scan.ipf_colors().reshape(-1, 3), meta["colours"])


@pytest.mark.parametrize("orientation", ["none", "upper-right", "upper-left", "lower-left", "lower-right"])
@pytest.mark.parametrize("fmt,opts,square", [("ang", [], False), ("ctf", [], False), ("ang", ["--grid", "hex"], True)],
                         ids=["ang", "ctf", "ang-hex-square"])
def test_orientations_and_threads_equal_the_cpp_readers(scan_dir, fmt, opts, square, orientation):
    path = generate(scan_dir, "scan." + fmt, fmt, 9, 6, "--phases", "2", *opts)
    _, expected = reference(path, orientation, scan_dir, square)
    for threads in (1, 0, 3):
        scan = orvex.read(path, threads=threads, orientation=orientation, hex_as_square=square)
        for name, values in expected.items():
            assert same_bits(scan.columns[name].ravel(), values), (name, threads)


@pytest.mark.parametrize("fmt,opts", [("ang", ["--phases", "2"]), ("ctf", ["--phases", "2", "--decimal-comma"])])
def test_header_and_phases_as_the_tool_reports_them(scan_dir, fmt, opts):
    path = generate(scan_dir, "scan." + fmt, fmt, 9, 6, *opts)
    tool = json.loads(subprocess.run([TOOL, "info", "--json", path], check=True, stdout=subprocess.PIPE).stdout)
    scan = orvex.read(path)
    assert scan.header == tool["header"]
    # Every field the tool reports, and the Laue group of each phase.
    assert len(scan.phases) == len(tool["phases"])
    for phase, reported in zip(scan.phases, tool["phases"]):
        assert {key: phase[key] for key in reported} == reported
    assert [(p["LaueGroup"], p["LaueSymbol"]) for p in scan.phases] == [(11, "m-3m"), (9, "6/mmm")]
    step = "XSTEP" if fmt == "ang" else "XStep"
    cells = "NROWS" if fmt == "ang" else "YCells"
    assert type(scan.header[step]) is float and scan.header[step] == 0.5
    assert type(scan.header[cells]) is int and scan.header[cells] == 6
    assert [p["index"] for p in scan.phases] == [1, 2]


def capsule_address(capsule):
    get = ctypes.pythonapi.PyCapsule_GetPointer
    get.restype = ctypes.c_void_p
    get.argtypes = [ctypes.py_object, ctypes.c_char_p]
    return get(capsule, b"orvex.column")


def test_columns_are_the_readers_memory_without_a_copy(scan_dir):
    path = generate(scan_dir, "scan.ang", "ang", 300, 200)
    column_bytes = 300 * 200 * 4
    tracemalloc.start()
    try:
        scan = orvex.read(path)
        _, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    # numpy traces every buffer it allocates: a copy of one column would show here.
    assert peak < column_bytes, peak
    for name, column in scan.columns.items():
        assert type(column.base).__name__ == "PyCapsule", name
        assert capsule_address(column.base) == column.ctypes.data, name
        assert column.flags.c_contiguous and column.flags.writeable and not column.flags.owndata, name


def malloc_in_use():
    """Bytes the C allocator has handed out and not got back (heap and mapped chunks)."""

    class MallInfo2(ctypes.Structure):
        _fields_ = [(name, ctypes.c_size_t) for name in
                    ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
                     "fordblks", "keepcost")]

    libc = ctypes.CDLL(None)
    libc.mallinfo2.restype = MallInfo2
    info = libc.mallinfo2()
    return info.uordblks + info.hblkhd


def test_memory_is_freed_when_the_last_array_goes(scan_dir):
    path = generate(scan_dir, "scan.ctf", "ctf", 500, 400)
    _, expected = reference(path, "none", scan_dir)
    column_bytes = 500 * 400 * 4
    gc.collect()
    before = malloc_in_use()
    scan = orvex.read(path)
    held = malloc_in_use() - before
    assert held >= 11 * column_bytes
    # One array outlives the scan and the other arrays; its values stay, the rest is given back.
    phi = scan.columns["Phi"]
    del scan
    gc.collect()
    assert malloc_in_use() - before < 2 * column_bytes
    again = orvex.read(path)  # memory given back may be reused now
    assert same_bits(phi.ravel(), expected["Phi"])
    del again, phi
    gc.collect()
    assert malloc_in_use() - before < column_bytes // 2


def write(folder, name, text):
    path = os.path.join(str(folder), name)
    with open(path, "w") as f:
        f.write(text)
    return path


ANG_HEAD = "# TEM_PIXperUM 1.0\n# XSTEP: 0.5\n# YSTEP: 0.5\n"
REFUSED = [
    ("missing.ang", None, -100),
    ("norows.ang", ANG_HEAD + "# GRID: SqrGrid\n# NCOLS_ODD: 2\n# NCOLS_EVEN: 2\n0 0 0 0 0 1 1 1\n", -200),
    ("grid.ang", ANG_HEAD + "# GRID: Triangles\n# NCOLS_ODD: 2\n# NCOLS_EVEN: 2\n# NROWS: 1\n0 0 0 0 0 1 1 1\n", -300),
    ("cols.ang", ANG_HEAD + "# GRID: SqrGrid\n# NCOLS_ODD: 3\n# NCOLS_EVEN: 2\n# NROWS: 1\n0 0 0 0 0 1 1 1\n", -500),
    ("toomany.ang", ANG_HEAD + "# GRID: SqrGrid\n# NCOLS_ODD: 900\n# NCOLS_EVEN: 900\n# NROWS: 900\n0 0 0\n", -600),
    ("nocells.ctf", "Channel Text File\nPrj\tx.cpr\nPhase\tX\tY\tBands\tError\tEuler1\tEuler2\tEuler3\tMAD\tBC\tBS\n",
     -1),
]


@pytest.mark.parametrize("name,text,code", REFUSED, ids=[r[0] for r in REFUSED])
def test_refused_files_raise_read_error_with_the_readers_code(scan_dir, name, text, code):
    path = os.path.join(str(scan_dir), name) if text is None else write(scan_dir, name, text)
    with pytest.raises(orvex.ReadError) as raised:
        orvex.read(path)
    error = raised.value
    assert (error.code, error.path) == (code, path)
    assert path in str(error) and "code %d" % code in str(error)
    # A missing file is an OSError too, FileNotFoundError; a file whose contents are refused is not.
    assert isinstance(error, FileNotFoundError) == (text is None)
    assert isinstance(error, orvex.FileMissingError) == (text is None)
    if code == -100:
        assert "could not be opened" in error.message
        assert (error.errno, error.filename) == (errno.ENOENT, path)


@pytest.mark.parametrize("fmt,opts", [("ang", []), ("ctf", []), ("ang", ["--grid", "hex"])])
def test_points_the_file_did_not_supply_are_unindexed(scan_dir, fmt, opts):
    path = truncate(generate(scan_dir, "scan." + fmt, fmt, 9, 6, *opts), 0.6)
    scan = read_quietly(path, hex_as_square=False)
    assert 0 < scan.points_read < scan.num_points
    flat = scan.indexed.reshape(-1)
    assert flat[:scan.points_read - 1].any() and not flat[scan.points_read:].any()


@pytest.mark.parametrize("d", [".", ","])
def test_files_of_other_writers(scan_dir, d):
    # A .ctf phase line that ends after the space group, a header line with a blank for its tab, a CS0 line
    # with more pairs; an .ang whose one phase has no Phase line, with a monoclinic symmetry code.
    ctf = write(scan_dir, "other.ctf",
                "Channel Text File\nPrj unnamed\nXCells\t2\nYCells\t1\nXStep\t0{d}5\nYStep\t0{d}5\n"
                "Euler angles refer to Sample Coordinate system (CS0)!\tMag\t100\tCoverage\t100\tDevice\t0\tKV\t20\t"
                "TiltAngle\t70\tTiltAxis\t0\tWorkingDistance\t15{d}25\nPhases\t1\n4{d}079;4{d}079;4{d}079\t90;90;90\t"
                "Gold\t11\t225\t\t\t\nPhase\tX\tY\tBands\tError\tEuler1\tEuler2\tEuler3\tMAD\tBC\tBS\n"
                "1\t0\t0\t6\t0\t10\t20\t30\t0{d}5\t100\t100\n1\t0{d}5\t0\t6\t0\t10\t20\t30\t0{d}5\t100\t100\n"
                .format(d=d))
    scan = orvex.read(ctf)
    assert scan.header["Prj"] == "unnamed" and scan.header["WorkingDistance"] == 15.25
    assert scan.phases[0]["SpaceGroup"] == 225 and scan.phases[0]["CrystalStructure"] == "Cubic"
    ang = write(scan_dir, "single.ang",
                "# MaterialName Gypsum\n# Symmetry 20\n# GRID: SqrGrid\n# XSTEP: 1\n# YSTEP: 1\n# NCOLS_ODD: 2\n"
                "# NCOLS_EVEN: 2\n# NROWS: 1\n#\n0 0 0 0 0 1 0.5 1 1 0.1\n0 0 0 1 0 1 0.5 1 1 0.1\n")
    phases = orvex.read(ang).phases
    assert [(p["index"], p["MaterialName"], p["CrystalStructure"]) for p in phases] == [(1, "Gypsum", "Monoclinic")]
    # Columns past the tenth, named by the header or by their number.
    extra = write(scan_dir, "extra.ang",
                  "# COLUMN_COUNT: 12\n# COLUMN_HEADERS: phi1, PHI, phi2, x, y, IQ, CI, Phase ID, SEM, Fit, Strip\n"
                  "# MaterialName Gypsum\n# Symmetry 20\n# GRID: SqrGrid\n# XSTEP: 1\n# YSTEP: 1\n# NCOLS_ODD: 2\n"
                  "# NCOLS_EVEN: 2\n# NROWS: 1\n#\n0 0 0 0 0 1 0.5 1 1 0.1 7 -2\n0 0 0 1 0 1 0.5 1 1 0.1 9 -4\n")
    columns = orvex.read(extra).columns
    assert len(columns) == 12 and columns["Strip"].dtype == np.float32
    assert columns["Strip"].tolist() == [[7.0, 9.0]] and columns["Column 12"].tolist() == [[-2.0, -4.0]]


def test_bad_arguments(scan_dir):
    path = generate(scan_dir, "scan.ang", "ang")
    folder = os.path.join(str(scan_dir), "folder.ang")
    os.mkdir(folder)
    with pytest.raises(orvex.ReadError, match="not a regular file") as raised:
        orvex.read(folder)
    assert raised.value.code == -100
    # A folder is an OSError that is not FileNotFoundError, as is a FIFO.
    assert isinstance(raised.value, orvex.FileReadError) and raised.value.errno == errno.EISDIR
    assert not isinstance(raised.value, FileNotFoundError)
    fifo = os.path.join(str(scan_dir), "fifo.ctf")
    os.mkfifo(fifo)
    with pytest.raises(OSError, match="not a regular file") as raised:
        orvex.read(fifo)
    assert isinstance(raised.value, orvex.ReadError) and raised.value.filename == fifo
    with pytest.raises(ValueError, match="unknown file type"):
        orvex.read(write(scan_dir, "scan.txt", "x"))
    with pytest.raises(ValueError, match="upper-right"):
        orvex.read(path, orientation="sideways")
    with pytest.raises(ValueError, match="threads"):
        orvex.read(path, threads=-1)
    with pytest.raises(TypeError):
        orvex.read(path, threads="all")


def test_messages_of_the_read(scan_dir):
    # A warning is kept on the scan and raised as a ReadWarning.
    old = generate(scan_dir, "old.ang", "ang", 9, 6, "--no-grid-size")
    with pytest.warns(orvex.ReadWarning, match="X and Y positions") as raised:
        scan = orvex.read(old)
    assert str(raised[0].message).count(old) == 1, "the warning names the file once"
    assert [level for level, _ in scan.messages] == ["warning"] and "X and Y positions" in scan.messages[0][1]
    # A hexagonal grid as the file holds it cannot be turned: asked to, the read says so.
    hexagonal = generate(scan_dir, "hex.ang", "ang", 9, 6, "--grid", "hex")
    with pytest.warns(orvex.ReadWarning, match="hex_as_square=True"):
        scan = orvex.read(hexagonal, orientation="upper-right")
    assert scan.messages[-1][0] == "warning"
    assert orvex.read(hexagonal, orientation="upper-right", hex_as_square=True).messages == []


def test_reads_in_several_python_threads_at_once(scan_dir):
    # The GIL is released while a file is read; each read keeps its own values and messages.
    from concurrent.futures import ThreadPoolExecutor

    paths = [generate(scan_dir, "scan%d.%s" % (k, fmt), fmt, 40, 30, "--seed", str(k)) for k in range(3)
             for fmt in ("ang", "ctf")]
    paths.append(truncate(generate(scan_dir, "cut.ctf", "ctf", 40, 30), 0.5))
    alone = [read_quietly(p) for p in paths]
    with warnings.catch_warnings(), ThreadPoolExecutor(max_workers=4) as pool:
        warnings.simplefilter("ignore", orvex.ReadWarning)
        together = list(pool.map(lambda p: orvex.read(p, threads=2), paths * 3))
    for k, scan in enumerate(together):
        expected = alone[k % len(paths)]
        assert scan.messages == expected.messages
        for name, column in expected.columns.items():
            assert same_bits(scan.columns[name], column), (scan.path, name)


def test_warnings_can_be_made_errors(scan_dir):
    path = truncate(generate(scan_dir, "scan.ctf", "ctf"), 0.7)
    with warnings.catch_warnings():
        warnings.simplefilter("error", orvex.ReadWarning)
        with pytest.raises(orvex.ReadWarning):
            orvex.read(path)


def test_extension_in_any_case_and_help(scan_dir):
    path = generate(scan_dir, "SCAN.ANG", "ang")
    assert read_quietly(path).format == "ang"
    # A path-like path reads the same file; the scan names it as text.
    scan = read_quietly(pathlib.Path(path))
    assert scan.path == path and np.array_equal(scan.columns["Phi1"], read_quietly(path).columns["Phi1"])
    for item in (orvex, orvex.read, orvex.Scan, orvex.ReadError, orvex.ReadWarning):
        assert item.__doc__ and len(item.__doc__) > 40, item
