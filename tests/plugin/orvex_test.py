"""Shared helpers of the plugin's host tests (pvpython, pvbatch).

The first command-line argument of every test script is the built plugin;
the second, where given, is the test's own output folder.
"""
import os
import sys

from paraview import simple, servermanager

# Colours of the orientation key (phi1, Phi, phi2 in radians -> RGB, normal
# direction), the same values as the C++ tests of the colour formula.
KEY_ORIENTATIONS = [
    ((0.0, 0.0, 0.0), (255, 0, 0)),
    ((0.0, 0.7853981, 0.0), (38, 255, 38)),
    ((0.0, 0.9553166, 0.7853982), (38, 38, 255)),
    ((0.02, 0.02, 0.0), (255, 43, 38)),
    ((0.0, 0.2, 0.0), (255, 112, 38)),
]


# A hand-written .ang header: the values the information properties carry.
ANG_HEADER_VALUES = {
    "TEMpixPerum": 2.5, "XStar": 0.25, "YStar": 0.75, "ZStar": 0.5, "WorkingDistance": 12.0,
    "Grid": "SqrGrid", "XStep": 0.5, "YStep": 0.25, "NumOddCols": 5, "NumEvenCols": 5,
    "NumRows": 1, "OIMOperator": "tester", "SampleID": "sample-7", "ScanID": "scan-3",
}


def write_key_ang(path):
    """A one-row .ang scan of the key orientations (radians), 10 columns."""
    lines = ["# TEM_PIXperUM 2.5", "# x-star 0.25", "# y-star 0.75", "# z-star 0.5",
             "# WorkingDistance 12.0", "# Phase 1", "# MaterialName Nickel", "# Symmetry 43",
             "# GRID: SqrGrid", "# XSTEP: 0.5", "# YSTEP: 0.25", "# NCOLS_ODD: 5",
             "# NCOLS_EVEN: 5", "# NROWS: 1", "# OPERATOR: tester", "# SAMPLEID: sample-7",
             "# SCANID: scan-3", "#"]
    for i, ((a, b, c), _) in enumerate(KEY_ORIENTATIONS):
        lines.append("%.7f %.7f %.7f %.5f 0.00000 100.0 0.9 1 0.0 0.5" % (a, b, c, 0.5 * i))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def write_key_ctf(path):
    """The same orientations as a one-row .ctf scan (degrees)."""
    lines = ["Channel Text File", "Prj\tkey", "Author\ttester", "JobMode\tGrid", "XCells\t5",
             "YCells\t1", "XStep\t0.5", "YStep\t0.25", "Phases\t1",
             "3.524;3.524;3.524\t90;90;90\tNickel\t11\t225",
             "Phase\tX\tY\tBands\tError\tEuler1\tEuler2\tEuler3\tMAD\tBC\tBS"]
    for i, ((a, b, c), _) in enumerate(KEY_ORIENTATIONS):
        deg = [v * 57.29577951308232 for v in (a, b, c)]
        lines.append("1\t%.4f\t0.0000\t8\t0\t%.6f\t%.6f\t%.6f\t0.5\t150\t120"
                     % (0.5 * i, deg[0], deg[1], deg[2]))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def generate(path, fmt, cols, rows, phases=1, seed=1):
    """A generated sample scan, written by the orvex tool."""
    import subprocess
    subprocess.run([os.environ["ORVEX_TOOL"], "generate", "--format", fmt, "--cols", str(cols),
                    "--rows", str(rows), "--phases", str(phases), "--seed", str(seed), path],
                   check=True, stdout=subprocess.DEVNULL)
    return path


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


def connect():
    """Connects to the pvserver whose port is the third argument."""
    simple.Connect("127.0.0.1", int(sys.argv[3]))


def connect_when_up(port, seconds=30):
    """Connects to the pvserver on port, trying again for a while (it may
    still be starting)."""
    import time
    for _ in range(int(seconds * 2)):
        try:
            simple.Connect("127.0.0.1", port)
            return
        except Exception:
            time.sleep(0.5)
    fail("no pvserver on port %d" % port)


def server_plugin():
    """The proxy constructors of the plugin on a connected server: those the
    server autoloaded (PV_PLUGIN_PATH), otherwise loaded by LoadPlugin."""
    if hasattr(simple, "InversePoleFigure"):
        return simple.__dict__
    return load_plugin(remote=True)


def load_plugin(remote=False):
    """Loads the plugin given as first argument; returns the namespace that
    holds its proxy constructors (InversePoleFigure, AngReader, ...)."""
    namespace = sys.modules["__main__"].__dict__
    simple.LoadPlugin(sys.argv[1], remote=remote, ns=namespace)
    return namespace


def output_dir():
    path = sys.argv[2]
    os.makedirs(path, exist_ok=True)
    return path


def mpi_ranks(more_than):
    """Under mpirun: the global controller, this rank, the number of ranks
    and this rank count's output folder; fails unless there are more than
    `more_than` ranks."""
    from vtkmodules.vtkParallelCore import vtkMultiProcessController
    controller = vtkMultiProcessController.GetGlobalController()
    ranks = controller.GetNumberOfProcesses()
    words = {1: "one rank", 2: "two ranks"}
    check(ranks > more_than, "run under mpirun with more than %s" % words.get(more_than, "%d ranks" % more_than))
    return controller, controller.GetLocalProcessId(), ranks, os.path.join(output_dir(), "np%d" % ranks)


def plugin_information(remote=False):
    """(name, version, required on server, required on client) of OrvexPlugin."""
    manager = servermanager.vtkSMProxyManager.GetProxyManager().GetPluginManager()
    info = (manager.GetRemoteInformation(servermanager.ActiveConnection.Session)
            if remote else manager.GetLocalInformation())
    for i in range(info.GetNumberOfPlugins()):
        if info.GetPluginName(i) == "OrvexPlugin" and info.GetPluginLoaded(i):
            return (info.GetPluginName(i), info.GetPluginVersion(i),
                    info.GetRequiredOnServer(i), info.GetRequiredOnClient(i))
    fail("OrvexPlugin is not loaded")


def colours(data_object):
    """The RGB triples of a fetched IPF output, as a list of tuples: its array
    "Orientation Coloring" (the IPF of a data set, or of the "Blocks" layout
    in one process), else its scalars (the IPF of the "Blocks" layout over a
    connection, whose delivery cuts the name of the active scalars at the
    first blank; check the name with array_names() on the proxy instead)."""
    values = data_object.GetPointData().GetArray("Orientation Coloring") or data_object.GetPointData().GetScalars()
    check(values is not None, "no colours")
    check(values.GetNumberOfComponents() == 3, "colours are not RGB")
    return [tuple(int(values.GetComponent(i, c)) for c in range(3))
            for i in range(values.GetNumberOfTuples())]


def point_arrays(algorithm):
    """The point arrays of the output (of its blocks in the Blocks layout) by
    name: their values, and the image extent they cover (None: no points)."""
    output = algorithm.GetOutputDataObject(0)
    images = []
    if output is not None and output.IsA("vtkMultiBlockDataSet"):
        images = [(output.GetMetaData(b).Get(output.NAME()), output.GetBlock(b))
                  for b in range(output.GetNumberOfBlocks())]
    elif output is not None:
        data = output.GetPointData()
        images = [(data.GetArrayName(a), output) for a in range(data.GetNumberOfArrays())]
    result, extent = {}, None
    for name, image in images:
        if image is None or image.GetNumberOfPoints() == 0:
            continue
        extent = image.GetExtent()
        data = image.GetPointData()
        array = data.GetScalars() if output.IsA("vtkMultiBlockDataSet") else data.GetArray(name)
        result[name] = [array.GetComponent(i, c) for i in range(array.GetNumberOfTuples())
                        for c in range(array.GetNumberOfComponents())]
    return result, extent


def array_names(proxy):
    """Point-data array names of a proxy's output, from the data information
    (gathered where the data are)."""
    return list(proxy.PointData.keys())


def property_value(proxy, name):
    """Value of a property, information-only ones included."""
    prop = proxy.GetProperty(name)
    check(prop is not None, "no property " + name)
    values = [prop.GetElement(i) for i in range(prop.GetNumberOfElements())]
    return values[0] if len(values) == 1 else values


def screenshot(view, path, background):
    """Saves a 480 x 360 picture of the view on a plain background (an RGB
    triple), without orientation axes or antialiasing (FXAA blends
    neighbouring points' colours), the camera reset to the data."""
    view.UseColorPaletteForBackground = 0
    view.Background = [c / 255.0 for c in background]
    view.OrientationAxesVisibility = 0
    view.UseFXAA = 0
    view.ViewSize = [480, 360]
    view.ResetCamera()
    simple.Render(view)
    simple.SaveScreenshot(path, view, ImageResolution=[480, 360])


def image_pixels(path):
    """Width, height and the RGB triples of a picture, row by row."""
    from vtkmodules.vtkIOImage import vtkPNGReader
    reader = vtkPNGReader()
    reader.SetFileName(path)
    reader.Update()
    image = reader.GetOutput()
    width, height = image.GetDimensions()[0:2]
    values = image.GetPointData().GetScalars()
    rgb = [tuple(int(values.GetComponent(i, c)) for c in range(3)) for i in range(values.GetNumberOfTuples())]
    return width, height, rgb


def map_pixels(path, background):
    """The pixels of a picture that are neither the background nor next to it
    (the map's edge pixels blend with the background)."""
    width, height, rgb = image_pixels(path)
    inner = []
    for y in range(1, height - 1):
        for x in range(1, width - 1):
            around = [rgb[(y + dy) * width + x + dx] for dy in (-1, 0, 1) for dx in (-1, 0, 1)]
            if background not in around:
                inner.append(rgb[y * width + x])
    return inner


def delivered_leaves(display, view):
    """The data sets delivered to this client for the representation type
    shown (the leaves of a multi-block)."""
    shown = display.SMProxy.GetClientSideObject().GetActiveRepresentation()
    piece = view.SMProxy.GetClientSideObject().GetDeliveryManager().GetDeliveredPiece(shown, False, 0)
    check(piece is not None, "no data delivered to the client")
    if not piece.IsA("vtkCompositeDataSet"):
        return [piece]
    leaves = []
    it = piece.NewIterator()
    it.InitTraversal()
    while not it.IsDoneWithTraversal():
        leaves.append(it.GetCurrentDataObject())
        it.GoToNextItem()
    return leaves


def check_delivered_names(display, view, what):
    """The colour array the representation is coloured by reaches the client
    under its own name in each delivered leaf."""
    name = display.ColorArrayName[1]
    for leaf in delivered_leaves(display, view):
        data = leaf.GetPointData()
        names = [data.GetArrayName(i) for i in range(data.GetNumberOfArrays())]
        check(name in names, "%s: the client received %r, not %r" % (what, names, name))
