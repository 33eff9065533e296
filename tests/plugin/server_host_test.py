"""Client/server: pvpython connected to a pvserver on loopback. The plugin is
loaded on the server, the readers and the Inverse Pole Figure run there and
the fetched colours are those of the C++ tests."""
import os

import orvex_test as t
from paraview import servermanager, simple

t.connect()
pv = t.load_plugin(remote=True)
t.check(t.plugin_information(remote=True) == ("OrvexPlugin", "1.0", True, False),
        "server plugin information: %r" % (t.plugin_information(remote=True),))
out = t.output_dir()
expected_rgb = [rgb for _, rgb in t.KEY_ORIENTATIONS]
for path in (t.write_key_ang(os.path.join(out, "key.ang")),
             t.write_key_ctf(os.path.join(out, "key.ctf"))):
    reader = simple.OpenDataFile(path)
    t.check(reader is not None and reader.GetXMLName() in ("AngReader", "CtfReader"),
            "no reader for " + path)
    reader.UpperRight = 0
    ipf = pv["InversePoleFigure"](Input=reader)
    ipf.UpdatePipeline()
    t.check(sorted(t.array_names(ipf)) == sorted(t.array_names(reader) + ["Orientation Coloring"]),
            "arrays %r" % (t.array_names(ipf),))
    colours = t.colours(servermanager.Fetch(ipf))
    t.check(colours == expected_rgb, "%s colours %r" % (path, colours))
    reader.UpdatePipelineInformation()
    t.check(t.property_value(reader, "NumOddCols") == 5, "NumOddCols over the connection")
    t.check(abs(t.property_value(reader, "YStep") - 0.25) < 1e-9, "YStep over the connection")
simple.Disconnect()
print("server_host_test: OK")
