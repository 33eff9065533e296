// The plugin's representation definitions ("Block Slice", and ParaView's
// "Slice" made of the plugin's class, which slices the colour array alone)
// join a session only where every process can make their classes.
//
// They extend and redefine parts of ParaView's own image representation, which
// every image shown in the session uses, and a representation's objects live
// on the client as well as on the server. Were they among the plugin's
// server-manager definitions, a server that loaded the plugin would hand them
// to a client that has not, and that client would abort on Show() of any
// image ("Failed to create 'vtkScanMapRepresentation'"). So this code, which
// runs only where the plugin is loaded on the client side (the GUI, pvpython,
// pvbatch), adds them to a session's definitions (on all of its processes)
// once the session's server has the plugin too. A client without the plugin
// never sees them and shows images (the plugin's outputs too) with ParaView's
// own representations.

#include "vtkCallbackCommand.h"          // the observers
#include "vtkCommand.h"                  // RegisterEvent
#include "vtkNew.h"                      // observers
#include "vtkPVPluginsInformation.h"     // the plugins of each side
#include "vtkPVSession.h"                // process roles
#include "vtkProcessModule.h"            // process type
#include "vtkSMPluginManager.h"          // plugin loading events
#include "vtkSMProxy.h"                  // the registered proxy's session
#include "vtkSMProxyDefinitionManager.h" // the definitions of a session
#include "vtkSMProxyManager.h"           // registration events
#include "vtkSMSession.h"                // a session
#include "vtkSMSessionProxyManager.h"    // its definitions

#include "OrvexRepresentationXml.h" // the definitions (generated from ScanMap.xml)

#include <cstring>

namespace
{
const char* const PluginName = "OrvexPlugin";

// Whether the plugin is loaded according to the information.
bool HasPlugin(vtkPVPluginsInformation* info)
{
  if (!info)
  {
    return false;
  }
  for (unsigned int i = 0; i < info->GetNumberOfPlugins(); ++i)
  {
    const char* name = info->GetPluginName(i);
    if (name && std::strcmp(name, PluginName) == 0 && info->GetPluginLoaded(i))
    {
      return true;
    }
  }
  return false;
}

// Adds the definitions to the session when they are not there yet and both
// its client (this process) and its server have the plugin.
void Offer(vtkSMSession* session)
{
  if (!session || !vtkSMProxyManager::IsInitialized())
  {
    return;
  }
  vtkSMProxyManager* manager = vtkSMProxyManager::GetProxyManager();
  vtkSMSessionProxyManager* pxm = manager->GetSessionProxyManager(session);
  vtkSMProxyDefinitionManager* definitions = pxm ? pxm->GetProxyDefinitionManager() : nullptr;
  if (!definitions || definitions->HasDefinition("representations", "ScanMapRepresentation"))
  {
    return;
  }
  // A session whose server is this process (built in, pvbatch) has what this
  // process has loaded; a client's server says what it has.
  vtkSMPluginManager* plugins = manager->GetPluginManager();
  const bool remote = (session->GetProcessRoles() & vtkPVSession::SERVERS) != vtkPVSession::SERVERS;
  if (!plugins || !HasPlugin(plugins->GetLocalInformation()) ||
    (remote && !HasPlugin(plugins->GetRemoteInformation(session))))
  {
    return;
  }
  definitions->LoadConfigurationXMLFromString(OrvexRepresentationXml::Definitions);
}

// A proxy registered: its session (the first proxies of a session, e.g. its
// view, come before any representation of a scan).
void OnRegister(vtkObject*, unsigned long, void*, void* callData)
{
  auto* info = static_cast<vtkSMProxyManager::RegisteredProxyInformation*>(callData);
  if (info && info->Type == vtkSMProxyManager::RegisteredProxyInformation::PROXY && info->Proxy)
  {
    Offer(info->Proxy->GetSession());
  }
}

// A plugin loaded on either side: the active session (a state file loaded
// next makes its representations before it registers anything).
void OnPluginLoaded(vtkObject*, unsigned long, void*, void*)
{
  if (vtkSMProxyManager::IsInitialized())
  {
    Offer(vtkSMProxyManager::GetProxyManager()->GetActiveSession());
  }
}

bool Install()
{
  const vtkProcessModule::ProcessTypes type = vtkProcessModule::GetProcessType();
  if ((type != vtkProcessModule::PROCESS_CLIENT && type != vtkProcessModule::PROCESS_BATCH) ||
    !vtkSMProxyManager::IsInitialized())
  {
    return false;
  }
  vtkSMProxyManager* manager = vtkSMProxyManager::GetProxyManager();
  vtkNew<vtkCallbackCommand> registered;
  registered->SetCallback(&OnRegister);
  manager->AddObserver(vtkCommand::RegisterEvent, registered);
  if (vtkSMPluginManager* plugins = manager->GetPluginManager())
  {
    vtkNew<vtkCallbackCommand> loaded;
    loaded->SetCallback(&OnPluginLoaded);
    plugins->AddObserver(vtkSMPluginManager::PluginLoadedEvent, loaded);
  }
  return true;
}

// Installs the observers when the plugin library is loaded.
[[maybe_unused]] const bool Installed = Install();
} // namespace
