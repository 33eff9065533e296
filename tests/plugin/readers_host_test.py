"""The scan readers in pvpython: OpenDataFile picks them by extension, the
information properties carry the header, the blocks and the colours of the
Inverse Pole Figure are those of the C++ tests."""
import os
import shutil

import orvex_test as t
from paraview import servermanager, simple

pv = t.load_plugin()
out = t.output_dir()

ang = t.write_key_ang(os.path.join(out, "key.ang"))
ctf = t.write_key_ctf(os.path.join(out, "key.ctf"))
shutil.copy(ang, os.path.join(out, "KEY.ANG"))
shutil.copy(ctf, os.path.join(out, "KEY.CTF"))

expected_rgb = [rgb for _, rgb in t.KEY_ORIENTATIONS]
ang_blocks = ["Phi1", "Phi", "Phi2", "Image Quality", "Confidence Index", "Phase",
              "X Position", "Y Position", "Indexed"]
ctf_blocks = ["Phi1", "Phi", "Phi2", "MeanAngularDeviation", "PhaseData", "X Position",
              "Y Position", "BandContrast", "Indexed"]

for name, proxy_name, blocks, unit in (("key.ang", "AngReader", ang_blocks, 1),
                                       ("KEY.ANG", "AngReader", ang_blocks, 1),
                                       ("key.ctf", "CtfReader", ctf_blocks, 2),
                                       ("KEY.CTF", "CtfReader", ctf_blocks, 2)):
    reader = simple.OpenDataFile(os.path.join(out, name))
    t.check(reader is not None, "OpenDataFile found no reader for " + name)
    t.check(reader.GetXMLName() == proxy_name, "%s opened by %s" % (name, reader.GetXMLName()))
    # The default layout: one image, one point array per column.
    reader.UpdatePipeline()
    image = servermanager.Fetch(reader)
    t.check(image.IsA("vtkImageData") and sorted(t.array_names(reader)) == sorted(blocks),
            "%s: %s with %r" % (name, image.GetClassName(), t.array_names(reader)))
    ipf = pv["InversePoleFigure"](Input=reader)
    reader.UpperRight = 0
    t.check(t.colours(servermanager.Fetch(ipf)) == expected_rgb, "%s image colours" % name)
    reader.UpperRight = 1
    simple.Delete(ipf)
    reader.OutputLayout = "Blocks"
    reader.UpdatePipeline()
    scan = servermanager.Fetch(reader)
    got = [scan.GetMetaData(b).Get(scan.NAME()) for b in range(scan.GetNumberOfBlocks())]
    t.check(got == blocks, "%s blocks %r" % (name, got))
    t.check(scan.GetFieldData().GetArray(0).GetValue(0) == unit, name + " unit marker")

    # Default origin (UpperRight): a half turn, so the row comes reversed;
    # the ND colour does not depend on phi1, which the .ang reader aligns.
    ipf = pv["InversePoleFigure"](Input=reader)
    ipf.UpdatePipeline()
    t.check(t.array_names(ipf) == ["Orientation Coloring"], "arrays %r" % (t.array_names(ipf),))
    fetched = servermanager.Fetch(ipf)
    t.check(fetched.GetPointData().GetScalars().GetName() == "Orientation Coloring", "name")
    colours = t.colours(fetched)
    t.check(colours == expected_rgb[::-1], "%s colours %r" % (name, colours))
    reader.UpperRight = 0
    ipf.UpdatePipeline()
    colours = t.colours(servermanager.Fetch(ipf))
    t.check(colours == expected_rgb, "%s colours without reorientation %r" % (name, colours))
    simple.Delete(ipf)
    simple.Delete(reader)

# Information-only properties, read after the information pass.
reader = pv["AngReader"](FileName=ang)
reader.UpdatePipelineInformation()
for name, value in t.ANG_HEADER_VALUES.items():
    got = t.property_value(reader, name)
    ok = got == value if isinstance(value, str) else abs(got - value) < 1e-6
    t.check(ok, "AngReader %s = %r, expected %r" % (name, got, value))
ctf_reader = pv["CtfReader"](FileName=ctf)
ctf_reader.UpdatePipelineInformation()
for name, value in (("XStep", 0.5), ("YStep", 0.25), ("NumOddCols", 5), ("NumRows", 1)):
    got = t.property_value(ctf_reader, name)
    t.check(abs(got - value) < 1e-6, "CtfReader %s = %r" % (name, got))

# Defaults of the settings, and the information properties before any file.
fresh = pv["AngReader"]()
for name, value in (("UpperRight", 1), ("UpperLeft", 0), ("LowerLeft", 0), ("LowerRight", 0),
                    ("NoTransform", 0)):
    t.check(t.property_value(fresh, name) == value, "AngReader default " + name)

# A generated scan: whole extent published and carried by the filter.
scan = t.generate(os.path.join(out, "generated.ang"), "ang", 60, 40, phases=2)
reader = simple.OpenDataFile(scan)
ipf = pv["InversePoleFigure"](Input=reader)
ipf.UpdatePipeline()
info = ipf.GetDataInformation()
t.check(info.GetExtent() == (0, 59, 0, 39, 0, 0), "IPF extent %r" % (info.GetExtent(),))
t.check(info.GetNumberOfPoints() == 2400, "IPF points %d" % info.GetNumberOfPoints())
simple.Delete(ipf)
simple.Delete(reader)

# Re-executed passes: each output holds its own columns. Arrays of an earlier
# output that a consumer still holds keep their values through later passes
# (another origin, then the same again) and after the reader is deleted.
for path, proxy_name, count in ((scan, "AngReader", 8),
                                (t.generate(os.path.join(out, "generated.ctf"), "ctf", 30, 20, phases=2),
                                 "CtfReader", 7)):
    reader = pv[proxy_name](FileName=path, OutputLayout="Blocks")
    reader.UpdatePipeline()
    algorithm = reader.GetClientSideObject()

    def block_arrays():
        output = algorithm.GetOutputDataObject(0)
        return [output.GetBlock(b).GetPointData().GetScalars() for b in range(count)]

    def values(array):
        return [array.GetValue(i) for i in range(array.GetNumberOfTuples())]

    kept = block_arrays()
    kept_values = [values(a) for a in kept]
    t.check(all(len(v) > 0 for v in kept_values), proxy_name + " empty blocks")
    for rep in range(4):
        reader.UpperRight = rep % 2
        reader.UpdatePipeline()
        now = [values(a) for a in block_arrays()]
        t.check([values(a) for a in kept] == kept_values, "%s pass %d changed a kept array" % (proxy_name, rep))
        # The default origin turns the scan; without it only X and Y stay.
        same = [now[b] == kept_values[b] for b in range(count)]
        t.check(all(same) if rep % 2 else same[-2:] == [True, True] and not all(same[:3]),
                "%s pass %d values %r" % (proxy_name, rep, same))
    del algorithm
    simple.Delete(reader)
    t.check([values(a) for a in kept] == kept_values, proxy_name + " kept arrays after the reader went")
print("readers_host_test: OK")
