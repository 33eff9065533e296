#ifndef vtkSMOrvexPluginInstantiator_h
#define vtkSMOrvexPluginInstantiator_h

// vtkSMOrvexPluginInstantiator: makes every pipeline class of the plugin
// creatable by its class name.
//
// A load-time registration object with a shared use count: the first instance
// registers the classes (ClassInitialize), the destruction of the last one
// removes them again (ClassFinalize). The plugin library holds one instance,
// constructed when the library is loaded. The registry maps a class name to
// the class's New(); CreateInstance("vtkIPFFilter") returns a new
// vtkIPFFilter, owned by the caller (Delete() it, or hand it to a
// vtkSmartPointer with TakeReference).

#include <string>
#include <vector>

class vtkObjectBase;

class vtkSMOrvexPluginInstantiator
{
public:
  vtkSMOrvexPluginInstantiator();
  ~vtkSMOrvexPluginInstantiator();
  vtkSMOrvexPluginInstantiator(const vtkSMOrvexPluginInstantiator&) = delete;
  vtkSMOrvexPluginInstantiator& operator=(const vtkSMOrvexPluginInstantiator&) = delete;

  // A new instance of the registered class, or null for a name that is not
  // registered.
  static vtkObjectBase* CreateInstance(const std::string& className);

  // The registered class names, in registration order.
  static std::vector<std::string> GetClassNames();

private:
  static void ClassInitialize();
  static void ClassFinalize();
  static unsigned int Count;
};

#endif
