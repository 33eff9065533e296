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


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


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


def colours(data_object, array="Orientation Coloring"):
    """The RGB triples of a fetched image, as a list of tuples."""
    values = data_object.GetPointData().GetArray(array)
    check(values is not None, "no array " + array)
    check(values.GetNumberOfComponents() == 3, "colours are not RGB")
    return [tuple(int(values.GetComponent(i, c)) for c in range(3))
            for i in range(values.GetNumberOfTuples())]


def property_value(proxy, name):
    """Value of a property, information-only ones included."""
    prop = proxy.GetProperty(name)
    check(prop is not None, "no property " + name)
    values = [prop.GetElement(i) for i in range(prop.GetNumberOfElements())]
    return values[0] if len(values) == 1 else values
