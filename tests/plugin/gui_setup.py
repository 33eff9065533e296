"""Startup script of the GUI smoke test (paraview --script): records what the
GUI's own session knows about the plugin, for gui_test.sh to check: the
plugin's name and version, and the file types the file dialog offers (the
reader factory's list, which the dialog shows)."""
import os

from paraview import servermanager

out = os.environ["ORVEX_GUI_OUT"]
session = servermanager.ActiveConnection.Session
manager = servermanager.vtkSMProxyManager.GetProxyManager()
info = manager.GetPluginManager().GetLocalInformation()
plugins = ["%s %s" % (info.GetPluginName(i), info.GetPluginVersion(i))
           for i in range(info.GetNumberOfPlugins()) if info.GetPluginLoaded(i)]
with open(os.path.join(out, "plugins.txt"), "w") as f:
    f.write("\n".join(plugins) + "\n")
with open(os.path.join(out, "filetypes.txt"), "w") as f:
    f.write("\n".join(manager.GetReaderFactory().GetSupportedFileTypes(session).split(";;")) + "\n")
