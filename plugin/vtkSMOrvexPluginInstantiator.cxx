/*
 * Keeps a table of class names and factory functions whose content follows the life of the loaded
 * library. A file-level object fills the table when it is constructed and empties it when it is
 * destroyed, through a count shared by all instances. Lookups and listings walk the table from the
 * front, so its order is the order of registration.
 */
#include "vtkSMOrvexPluginInstantiator.h"

#include "vtkObjectBase.h"

#include "OrvexPluginClasses.h" // the plugin's classes in registration order

#include <algorithm> // std::find_if
#include <utility>   // std::pair

namespace
{
using NewFunction = vtkObjectBase* (*)();
using Registry = std::vector<std::pair<std::string, NewFunction>>;

Registry& TheRegistry()
{
  // Built no later than LoadTimeInstance's constructor, hence destroyed after that object, whose
  // destructor still needs it.
  static Registry registry;
  return registry;
}

// Constructed when the plugin library is loaded, destroyed when it is unloaded.
const vtkSMOrvexPluginInstantiator LoadTimeInstance;
} // namespace

// Constant-initialised, so already 0 when LoadTimeInstance's constructor runs, although that
// object is defined further up.
unsigned int vtkSMOrvexPluginInstantiator::Count = 0;

vtkSMOrvexPluginInstantiator::vtkSMOrvexPluginInstantiator()
{
  if (++Count == 1)
  {
    ClassInitialize();
  }
}

vtkSMOrvexPluginInstantiator::~vtkSMOrvexPluginInstantiator()
{
  if (--Count == 0)
  {
    ClassFinalize();
  }
}

void vtkSMOrvexPluginInstantiator::ClassInitialize()
{
  for (const OrvexPluginClasses::Entry& entry : OrvexPluginClasses::Entries)
  {
    TheRegistry().emplace_back(entry.Name, entry.New);
  }
}

void vtkSMOrvexPluginInstantiator::ClassFinalize()
{
  Registry& registry = TheRegistry();
  for (const OrvexPluginClasses::Entry& entry : OrvexPluginClasses::Entries)
  {
    // Finds the first item of that name, so one item goes per entry.
    auto found = std::find_if(registry.begin(), registry.end(),
      [&entry](const Registry::value_type& item) { return item.first == entry.Name; });
    if (found != registry.end())
    {
      registry.erase(found);
    }
  }
}

vtkObjectBase* vtkSMOrvexPluginInstantiator::CreateInstance(const std::string& className)
{
  for (const auto& entry : TheRegistry())
  {
    if (entry.first == className)
    {
      return entry.second();
    }
  }
  return nullptr;
}

std::vector<std::string> vtkSMOrvexPluginInstantiator::GetClassNames()
{
  std::vector<std::string> names;
  for (const auto& entry : TheRegistry())
  {
    names.push_back(entry.first);
  }
  return names;
}
