"""Array-by-array dump of the scan and volume sources' "Blocks" output and of
its Inverse Pole Figure output (three filter settings), to tell whether two
builds give the same bytes: run it with each build's plugin and compare the
two texts (cmp). Every array appears with its name, type, size and an MD5 of
its bytes; blocks with their names, extents, origins and spacings; field data
arrays with their values.

    pvpython scripts/dump_outputs.py PLUGIN OUT.txt scan=FILE.ang scan=FILE.ctf volume=FILE.h5ebsd ...

A plugin without the OutputLayout property (an older build) gives its only
layout, the blocks."""
import hashlib
import sys

from paraview import servermanager, simple
from vtkmodules.util.numpy_support import vtk_to_numpy


def main(plugin, out_path, inputs):
    ns = {"__name__": "dump_outputs"}
    simple.LoadPlugin(plugin, remote=False, ns=ns)
    out = open(out_path, "w")

    def arrays(tag, attributes):
        scalars = attributes.GetScalars() if hasattr(attributes, "GetScalars") else None
        out.write("%s active scalars %s\n" % (tag, scalars.GetName() if scalars else None))
        for i in range(attributes.GetNumberOfArrays()):
            a = attributes.GetAbstractArray(i)
            if a.IsA("vtkDataArray"):
                digest = hashlib.md5(vtk_to_numpy(a).tobytes()).hexdigest()
            else:
                digest = [a.GetValue(j) for j in range(a.GetNumberOfValues())]
            out.write("%s array %r %s %d x %d %s\n" % (tag, a.GetName(), a.GetDataTypeAsString(),
                                                       a.GetNumberOfTuples(), a.GetNumberOfComponents(), digest))

    def dataset(tag, d):
        out.write("%s %s\n" % (tag, d.GetClassName()))
        if d.IsA("vtkImageData"):
            out.write("%s extent %r origin %r spacing %r\n" % (tag, d.GetExtent(), d.GetOrigin(), d.GetSpacing()))
        arrays(tag + " points", d.GetPointData())
        arrays(tag + " field", d.GetFieldData())

    def dump(tag, proxy):
        d = servermanager.Fetch(proxy)
        out.write("%s %s\n" % (tag, d.GetClassName()))
        if d.IsA("vtkMultiBlockDataSet"):
            arrays(tag + " field", d.GetFieldData())
            for b in range(d.GetNumberOfBlocks()):
                dataset("%s block %d %r" % (tag, b, d.GetMetaData(b).Get(d.NAME())), d.GetBlock(b))
        else:
            dataset(tag, d)

    for item in inputs:
        kind, path = item.split("=", 1)
        if kind == "volume":
            quality = ["Confidence Index>0.1"] if "ang" in path else ["BandContrast>100"]
            source = ns["H5EbsdVolume"](FileName=path, QualityFilters=quality)
        else:
            source = ns["AngReader" if path.lower().endswith(".ang") else "CtfReader"](FileName=path)
        if source.GetProperty("OutputLayout") is not None:
            source.OutputLayout = "Blocks"
        dump(path, source)
        for settings in ({}, {"CrystalSymmetry": "Cubic", "MaskUnindexedPoints": 0},
                         {"UseGammaCorrection": 1, "RollingDirection": 1}):
            dump("%s IPF %r" % (path, settings), ns["InversePoleFigure"](Input=source, **settings))
    out.close()


if __name__ == "__main__":
    if len(sys.argv) < 4:
        print(__doc__)
        sys.exit(2)
    main(sys.argv[1], sys.argv[2], sys.argv[3:])
