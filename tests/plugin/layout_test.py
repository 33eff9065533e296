"""The two output layouts of the scan and volume sources, and the Inverse Pole
Figure on each, in one process or against a pvserver (one rank or several).

- "Image" is one image whose point arrays are the "Blocks" layout's blocks
  under their names, with the same values (the phase as int32, "Indexed" as
  uint8, the volume's "Good Voxels" as uint8), the same extent, origin,
  spacing and field data;
- a user's path: Threshold on the quality array, Inverse Pole Figure on the
  Threshold's output, which keeps every array and adds "Orientation
  Coloring" with the colours of the same points of the whole scan's IPF
  output, under its whole name on the client (delivery, Fetch, a saved .vtk);
- every array of the image gets its own colour map and range.

Run in one process it also writes the reference (every array of every rank's
piece is checked against the serial values by point coordinates)."""
import os
import sys

import orvex_test as t
from paraview import servermanager, simple
from vtkmodules.util.numpy_support import vtk_to_numpy

out = t.output_dir()
remote = len(sys.argv) > 3
SCAN_COLS, SCAN_ROWS = 30, 20


def volume_file(fmt, slices, quality):
    import subprocess
    prefix = os.path.join(out, "stack-" + fmt, "s_")
    subprocess.run([os.environ["ORVEX_TOOL"], "generate", "--slices", str(slices), "--format", fmt, "--cols", "12",
                    "--rows", "9", "--phases", "2", prefix], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    path = os.path.join(out, "volume-%s.h5ebsd" % fmt)
    subprocess.run([os.environ["ORVEX_TOOL"], "import", "--output", path, "--force", "--z-resolution", "0.5", "--dir",
                    os.path.dirname(prefix), "--prefix", "s_", "--width", "1", "--first", "0", "--last",
                    str(slices - 1), "--extension", fmt], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return path, quality


files = {
    "ang": t.generate(os.path.join(out, "scan.ang"), "ang", SCAN_COLS, SCAN_ROWS, phases=2, seed=5),
    "ctf": t.generate(os.path.join(out, "scan.ctf"), "ctf", SCAN_COLS, SCAN_ROWS, phases=2, seed=6),
}
volumes = {"ang": volume_file("ang", 5, "Confidence Index > 0.1"),
           "ctf": volume_file("ctf", 5, "BandContrast > 100")}
QUALITY = {"ang": ("Confidence Index", 0.1), "ctf": ("BandContrast", 100.0)}
PHASE = {"ang": "Phase", "ctf": "PhaseData"}

# The serial "Blocks" outputs, in this process.
pv = t.load_plugin()


def pieces(proxy):
    """Every rank's piece of the output (one piece in one process)."""
    ranks = servermanager.ActiveConnection.GetNumberOfDataPartitions() if remote else 1
    return [servermanager.Fetch(proxy, rank) if remote else servermanager.Fetch(proxy) for rank in range(ranks)]


def arrays_of(data):
    pd = data.GetPointData()
    return {pd.GetArrayName(i): pd.GetArray(i) for i in range(pd.GetNumberOfArrays())}


def by_point(data, names):
    """{point coordinates: tuple of the arrays' values} of a data set."""
    arrays = [data.GetPointData().GetArray(n) for n in names]
    result = {}
    for p in range(data.GetNumberOfPoints()):
        key = tuple(round(c, 4) for c in data.GetPoint(p))
        result[key] = tuple(a.GetTuple(p) for a in arrays)
    return result


def field_data(data):
    fd = data.GetFieldData()
    result = []
    for i in range(fd.GetNumberOfArrays()):
        a = fd.GetAbstractArray(i)
        values = [a.GetValue(j) for j in range(a.GetNumberOfValues())]
        # Delivery to a client names an unnamed array "unknown".
        name = a.GetName() if a.GetName() is not None or not remote else "unknown"
        result.append((name, a.GetClassName(), values))
    return result


def source(fmt, layout, volume=False):
    if volume:
        path, quality = volumes[fmt]
        return pv["H5EbsdVolume"](FileName=path, QualityFilters=[quality], OutputLayout=layout)
    return pv["AngReader" if fmt == "ang" else "CtfReader"](FileName=files[fmt], OutputLayout=layout)


def serial_blocks(fmt, volume):
    """The "Blocks" output of one process: {array name as in the image:
    (block array, type the image holds)}, the geometry of its first block, its
    field data and its values by point."""
    data = servermanager.Fetch(source(fmt, "Blocks", volume))
    t.check(data.IsA("vtkMultiBlockDataSet"), "Blocks gave a %s" % data.GetClassName())
    arrays = {}
    for b in range(data.GetNumberOfBlocks()):
        name = data.GetMetaData(b).Get(data.NAME())
        block = data.GetBlock(b)
        for a in range(block.GetPointData().GetNumberOfArrays()):
            array = block.GetPointData().GetArray(a)
            arrays[name if array.GetName() == "Data" else array.GetName()] = array
    first = data.GetBlock(0)
    values = {}
    for own, array in arrays.items():
        for p in range(first.GetNumberOfPoints()):
            key = tuple(round(c, 4) for c in first.GetPoint(p))
            values.setdefault(key, {})[own] = array.GetTuple(p)
    return {"arrays": sorted(arrays), "blocks": data, "arrays_by_name": arrays, "values": values,
            "origin": first.GetOrigin(), "spacing": first.GetSpacing(), "extent": first.GetExtent(),
            "field": field_data(data)}


def check_image_equals_blocks(fmt, volume, serial):
    """Every rank's piece of the "Image" output: one image, the serial
    blocks' arrays under their names, with their values at the same points."""
    what = "%s %s" % ("volume" if volume else "scan", fmt)
    image_src = source(fmt, "Image", volume)
    image_src.UpdatePipeline()
    names = sorted(image_src.PointData.keys())
    t.check(names == serial["arrays"], "%s: arrays %r, the blocks give %r" % (what, names, serial["arrays"]))
    covered = set()
    for rank, image in enumerate(pieces(image_src)):
        t.check(image.IsA("vtkImageData"), "%s rank %d: a %s" % (what, rank, image.GetClassName()))
        for name in ("origin", "spacing"):
            got = getattr(image, "Get" + name.capitalize())()
            t.check(got == serial[name], "%s rank %d: %s %r, blocks %r" % (what, rank, name, got, serial[name]))
        e, w = image.GetExtent(), serial["extent"]
        t.check(all(e[2 * a] >= w[2 * a] and e[2 * a + 1] <= w[2 * a + 1] for a in range(3)),
                "%s rank %d: extent %r outside %r" % (what, rank, e, w))
        # Each piece has the slices it read; the rest is the same on every rank.
        field = [f for f in field_data(image) if f[0] != "Slice Indices" or not remote]
        want = [f for f in serial["field"] if f[0] != "Slice Indices" or not remote]
        t.check(field == want, "%s rank %d: field data %r, blocks %r" % (what, rank, field, want))
        t.check(image.GetPointData().GetScalars() is None, "%s: the image has active scalars" % what)
        arrays = arrays_of(image)
        for own in serial["arrays"]:
            got = arrays[own]
            kind = {PHASE[fmt]: "int", "Indexed": "unsigned char", "Good Voxels": "unsigned char"}.get(own, "float")
            t.check(got.GetDataTypeAsString() == kind and got.GetNumberOfComponents() == 1,
                    "%s: %r holds %s x %d, not %s" % (
                        what, own, got.GetDataTypeAsString(), got.GetNumberOfComponents(), kind))
            if not remote:
                t.check((vtk_to_numpy(got) == vtk_to_numpy(serial["arrays_by_name"][own])).all(),
                        "%s: values of %r differ from its block's" % (what, own))
        for point, values in by_point(image, serial["arrays"]).items():
            want = tuple(serial["values"][point][n] for n in serial["arrays"])
            t.check(values == want, "%s rank %d: values at %r %r, blocks %r" % (what, rank, point, values, want))
            covered.add(point)
    t.check(len(covered) == len(serial["values"]), "%s: the pieces cover %d of %d points" % (
        what, len(covered), len(serial["values"])))
    if volume:
        t.check("Good Voxels" in names, "%s: no Good Voxels" % what)
    return image_src


def check_user_path(fmt, image_src, volume):
    """Threshold on the quality (a volume: on Good Voxels) -> IPF: the kept
    points, each array as in the source, the colours of the whole scan's IPF."""
    what = "%s %s" % ("volume" if volume else "scan", fmt)
    name, above = ("Good Voxels", 0.5) if volume else QUALITY[fmt]
    threshold = simple.Threshold(Input=image_src, Scalars=["POINTS", name], LowerThreshold=above,
                                 UpperThreshold=1e30, ThresholdMethod="Between")
    ipf = pv["InversePoleFigure"](Input=threshold)
    whole_ipf = pv["InversePoleFigure"](Input=image_src)
    ipf.UpdatePipeline()
    t.check(ipf.GetDataInformation().DataInformation.GetDataSetTypeAsString() == "vtkUnstructuredGrid",
            "%s: IPF of a Threshold gives %s" % (
                what, ipf.GetDataInformation().DataInformation.GetDataSetTypeAsString()))
    whole_ipf.UpdatePipeline()
    t.check(whole_ipf.GetDataInformation().DataInformation.GetDataSetTypeAsString() == "vtkImageData",
            "%s: IPF of the image gives %s" % (
                what, whole_ipf.GetDataInformation().DataInformation.GetDataSetTypeAsString()))
    source_names = t.array_names(image_src)
    kept = 0
    for cut, whole, src in zip(pieces(ipf), pieces(whole_ipf), pieces(image_src)):
        names = sorted(arrays_of(cut))
        t.check(names == sorted(source_names + ["Orientation Coloring"]),
                "%s: IPF of the Threshold has %r" % (what, names))
        colours = cut.GetPointData().GetArray("Orientation Coloring")
        t.check(colours.GetNumberOfComponents() == 3 and colours.GetDataTypeAsString() == "unsigned char",
                "%s: colours %s x %d" % (what, colours.GetDataTypeAsString(), colours.GetNumberOfComponents()))
        t.check(cut.GetPointData().GetScalars() is None or
                cut.GetPointData().GetScalars().GetName() != "Orientation Coloring",
                "%s: Orientation Coloring is the active scalars" % what)
        values = cut.GetPointData().GetArray(name)
        t.check(all(values.GetValue(p) >= above for p in range(cut.GetNumberOfPoints())),
                "%s: a point below %s %g was kept" % (what, name, above))
        shown = sorted(source_names)
        want = by_point(whole, ["Orientation Coloring"])
        want_src = by_point(src, shown)
        got = by_point(cut, ["Orientation Coloring"] + shown)
        for point, values in got.items():
            t.check(values[0] == want[point][0], "%s: colour at %r %r, whole scan's %r" % (
                what, point, values[0], want[point][0]))
            t.check(values[1:] == want_src[point], "%s: arrays at %r differ from the source's" % (what, point))
        kept += cut.GetNumberOfPoints()
    t.check(kept > 0, "%s: the Threshold kept no point" % what)
    return ipf, threshold


def check_colour_maps(image_src, fmt, volume):
    """Each array its own colour map and the range of its own values (of the
    IPF of the Threshold: the kept points')."""
    view = simple.GetActiveViewOrCreate("RenderView")
    display = simple.Show(image_src, view)
    info = image_src.GetDataInformation().DataInformation.GetPointDataInformation()
    luts = {}
    for name in (QUALITY[fmt][0], PHASE[fmt], "Phi1"):
        simple.ColorBy(display, ("POINTS", name))
        display.RescaleTransferFunctionToDataRange(False, True)
        lut = simple.GetColorTransferFunction(name)
        rng = info.GetArrayInformation(name).GetComponentRange(0)
        points = lut.RGBPoints
        t.check(abs(points[0] - rng[0]) < 1e-6 and abs(points[-4] - rng[1]) < 1e-6,
                "colour map of %r spans %r, the array %r" % (name, (points[0], points[-4]), rng))
        luts[name] = lut
    t.check(len(set(id(l.SMProxy) for l in luts.values())) == len(luts), "arrays share a colour map")
    simple.Hide(image_src, view)


def check_delivered_name(ipf, fmt):
    """The client receives "Orientation Coloring" under its whole name: in the
    data a client draws, through Fetch and in a saved legacy .vtk file."""
    fetched = pieces(ipf)[0]
    t.check(fetched.GetPointData().GetArray("Orientation Coloring") is not None,
            "Fetch gave %r" % (sorted(arrays_of(fetched)),))
    path = os.path.join(out, "ipf-%s.vtk" % fmt)
    simple.SaveData(path, proxy=ipf)
    reader = simple.LegacyVTKReader(FileNames=[path])
    reader.UpdatePipeline()
    t.check("Orientation Coloring" in t.array_names(reader),
            "the saved .vtk file holds %r" % (t.array_names(reader),))
    simple.Delete(reader)
    view = simple.GetActiveViewOrCreate("RenderView")
    display = simple.Show(ipf, view)
    simple.ColorBy(display, ("POINTS", "Orientation Coloring"))
    for threshold in (1e9, 0):  # drawn by the client, then by the server
        view.RemoteRenderThreshold = threshold
        simple.Render(view)
        if remote and threshold > 0:
            for leaf in t.delivered_leaves(display, view):
                names = sorted(arrays_of(leaf))
                t.check("Orientation Coloring" in names, "the client received %r" % (names,))
    simple.Hide(ipf, view)


serial = {(fmt, volume): serial_blocks(fmt, volume) for fmt in ("ang", "ctf") for volume in (False, True)}
if remote:
    t.connect()
    pv = t.server_plugin()
    # The client needs the plugin's representation classes (Block Slice).
    simple.LoadPlugin(sys.argv[1], remote=False, ns=pv)

for fmt in ("ang", "ctf"):
    for volume in (False, True):
        image = check_image_equals_blocks(fmt, volume, serial[(fmt, volume)])
        ipf, threshold = check_user_path(fmt, image, volume)
        check_colour_maps(ipf, fmt, volume)
        if not volume:
            check_delivered_name(ipf, fmt)

if remote:
    simple.Disconnect()
print("layout_test: OK")
