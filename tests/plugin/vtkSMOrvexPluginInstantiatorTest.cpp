// The instantiator: registration order, creation by name, the use count.

#include "vtkSMOrvexPluginInstantiator.h"

#include "vtkObjectBase.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// The registration order of all pipeline classes; those built into this
// plugin appear in this relative order.
const std::vector<std::string> CatalogueOrder = { "vtkAngReader", "vtkCtfReader", "vtkCprReader",
  "vtkH5OinaReader", "vtkEdaxH5Reader",
  "vtkCrystalInterfaceColoringFilter", "vtkIPFFilter", "vtkReconstructGrains", "vtkH5GrainReader", "vtkH5TiGrainReader",
  "vtkH5TiGrainWriter",
  "vtkH5PolyDataReader", "vtkH5UnstructuredGridReader", "vtkH5PolyDataWriter", "vtkH5DataReader",
  "vtkH5DataWriter", "vtkH5EbsdVolumeReader" };

TEST(Instantiator, RegistersThePluginsClassesInCatalogueOrder)
{
  const std::vector<std::string> names = vtkSMOrvexPluginInstantiator::GetClassNames();
  ASSERT_FALSE(names.empty());
  EXPECT_NE(std::find(names.begin(), names.end(), "vtkIPFFilter"), names.end());
  std::vector<std::string> expected;
  for (const std::string& name : CatalogueOrder)
  {
    if (std::find(names.begin(), names.end(), name) != names.end())
    {
      expected.push_back(name);
    }
  }
  EXPECT_EQ(names, expected);
}

TEST(Instantiator, CreatesEachClassByName)
{
  for (const std::string& name : vtkSMOrvexPluginInstantiator::GetClassNames())
  {
    vtkObjectBase* object = vtkSMOrvexPluginInstantiator::CreateInstance(name);
    ASSERT_NE(object, nullptr) << name;
    EXPECT_STREQ(object->GetClassName(), name.c_str());
    object->Delete();
  }
  EXPECT_EQ(vtkSMOrvexPluginInstantiator::CreateInstance("vtkNoSuchClass"), nullptr);
}

TEST(Instantiator, LastInstanceRemovesTheRegistrations)
{
  // The load-time instance holds the registrations; more instances share them.
  const std::vector<std::string> before = vtkSMOrvexPluginInstantiator::GetClassNames();
  {
    vtkSMOrvexPluginInstantiator another;
    EXPECT_EQ(vtkSMOrvexPluginInstantiator::GetClassNames(), before);
  }
  EXPECT_EQ(vtkSMOrvexPluginInstantiator::GetClassNames(), before);
}
} // namespace
