#include "OrvexDeliveredNames.h"

#include "vtkCellData.h"                 // cell scalars
#include "vtkCharArray.h"                // serial form of the probe
#include "vtkCommand.h"                  // StartEvent
#include "vtkCommunicator.h"             // VTK's serial form of data objects
#include "vtkCompositeDataIterator.h"    // leaves of delivered multi-blocks
#include "vtkCompositeDataSet.h"         // delivered multi-blocks
#include "vtkCompositeRepresentation.h"  // the representation type shown
#include "vtkDataObject.h"               // attribute associations
#include "vtkDataSet.h"                  // leaves
#include "vtkDataSetAttributes.h"        // active scalars
#include "vtkNew.h"                      // probe, observers
#include "vtkPVDataDeliveryManager.h"    // the data delivered to this process
#include "vtkPVDataRepresentation.h"     // client-side representations
#include "vtkPVRenderView.h"             // the view's renderer
#include "vtkPointData.h"                // probe scalars
#include "vtkPoints.h"                   // probe point
#include "vtkPolyData.h"                 // probe
#include "vtkRenderer.h"                 // StartEvent of a render
#include "vtkSMPropertyHelper.h"         // property values
#include "vtkSMProxy.h"                  // views, representations
#include "vtkSmartPointer.h"             // iterator
#include "vtkUnsignedCharArray.h"        // probe scalars
#include "vtkWeakPointer.h"              // watched views

#include <map>
#include <vector>

namespace
{
// Gives the active unsigned-char scalars of `data` (each leaf of a
// composite), in the attributes of `association`, the name `name` where
// they came back as `cut` and no array of that name is there.
void RestoreName(vtkDataObject* data, int association, const char* name, const std::string& cut)
{
  if (auto* composite = vtkCompositeDataSet::SafeDownCast(data))
  {
    vtkSmartPointer<vtkCompositeDataIterator> leaves;
    leaves.TakeReference(composite->NewIterator());
    for (leaves->InitTraversal(); !leaves->IsDoneWithTraversal(); leaves->GoToNextItem())
    {
      RestoreName(leaves->GetCurrentDataObject(), association, name, cut);
    }
    return;
  }
  auto* dataSet = vtkDataSet::SafeDownCast(data);
  if (!dataSet)
  {
    return;
  }
  vtkDataSetAttributes* attributes = nullptr;
  if (association == vtkDataObject::FIELD_ASSOCIATION_POINTS)
  {
    attributes = dataSet->GetPointData();
  }
  else if (association == vtkDataObject::FIELD_ASSOCIATION_CELLS)
  {
    attributes = dataSet->GetCellData();
  }
  if (!attributes || attributes->GetAbstractArray(name))
  {
    return;
  }
  vtkDataArray* scalars = attributes->GetScalars();
  if (scalars && scalars->GetDataType() == VTK_UNSIGNED_CHAR && scalars->GetName() &&
    cut == scalars->GetName())
  {
    scalars->SetName(name);
  }
}

// Mends the names in the data delivered to this process for the visible
// representations of one render view.
void RestoreNames(vtkSMProxy* view)
{
  auto* pvView = vtkPVView::SafeDownCast(view->GetClientSideObject());
  vtkPVDataDeliveryManager* delivery = pvView ? pvView->GetDeliveryManager() : nullptr;
  vtkSMProperty* representations = view->GetProperty("Representations");
  if (!delivery || !representations)
  {
    return;
  }
  vtkSMPropertyHelper shown(representations);
  for (unsigned int i = 0; i < shown.GetNumberOfElements(); ++i)
  {
    vtkSMProxy* repr = shown.GetAsProxy(i);
    vtkSMProperty* colour = repr ? repr->GetProperty("ColorArrayName") : nullptr;
    vtkSMProperty* visibility = repr ? repr->GetProperty("Visibility") : nullptr;
    if (!colour || (visibility && vtkSMPropertyHelper(visibility).GetAsInt() == 0))
    {
      continue;
    }
    vtkSMPropertyHelper colouring(colour);
    const char* name = colouring.GetInputArrayNameToProcess();
    if (!name || !*name)
    {
      continue;
    }
    const std::string& cut = OrvexDeliveredNames::DeliveredName(name);
    if (cut.empty() || cut == name)
    {
      continue;
    }
    // The data are delivered for the representation type shown (Surface,
    // Slice, ...), the active one of the composite representation.
    auto* object = vtkPVDataRepresentation::SafeDownCast(repr->GetClientSideObject());
    if (auto* composite = vtkCompositeRepresentation::SafeDownCast(object))
    {
      object = composite->GetActiveRepresentation();
    }
    if (!object)
    {
      continue;
    }
    const int association = colouring.GetInputArrayAssociation();
    for (const bool lowRes : { false, true })
    {
      RestoreName(delivery->GetDeliveredPiece(object, lowRes, 0), association, name, cut);
    }
  }
}

// Observes the start of each render of the watched render views; the data
// are delivered by then and not yet drawn.
class RenderObserver : public vtkCommand
{
public:
  static RenderObserver* New() { return new RenderObserver; }

  void Watch(vtkSMProxy* view)
  {
    auto* pvView = vtkPVRenderView::SafeDownCast(view ? view->GetClientSideObject() : nullptr);
    vtkRenderer* renderer = pvView ? pvView->GetRenderer() : nullptr;
    if (!renderer || renderer->HasObserver(vtkCommand::StartEvent, this))
    {
      return;
    }
    renderer->AddObserver(vtkCommand::StartEvent, this);
    this->Views.push_back({ view, renderer });
  }

  void Execute(vtkObject* caller, unsigned long, void*) override
  {
    for (auto watched = this->Views.begin(); watched != this->Views.end();)
    {
      if (!watched->View || !watched->Renderer)
      {
        watched = this->Views.erase(watched);
        continue;
      }
      if (watched->Renderer == caller)
      {
        RestoreNames(watched->View);
      }
      ++watched;
    }
  }

private:
  struct WatchedView
  {
    vtkWeakPointer<vtkSMProxy> View;
    vtkWeakPointer<vtkRenderer> Renderer;
  };
  std::vector<WatchedView> Views;
};

RenderObserver* Observer()
{
  static vtkNew<RenderObserver> observer;
  return observer;
}
} // namespace

namespace OrvexDeliveredNames
{
const std::string& DeliveredName(const std::string& name)
{
  static std::map<std::string, std::string> names;
  auto known = names.find(name);
  if (known != names.end())
  {
    return known->second;
  }
  vtkNew<vtkPolyData> probe;
  vtkNew<vtkPoints> points;
  points->InsertNextPoint(0.0, 0.0, 0.0);
  probe->SetPoints(points);
  vtkNew<vtkUnsignedCharArray> scalars;
  scalars->SetName(name.c_str());
  scalars->SetNumberOfComponents(3);
  scalars->SetNumberOfTuples(1);
  scalars->FillValue(0);
  probe->GetPointData()->SetScalars(scalars);
  std::string back = name;
  vtkNew<vtkCharArray> buffer;
  if (vtkCommunicator::MarshalDataObject(probe, buffer))
  {
    vtkSmartPointer<vtkDataObject> copy = vtkCommunicator::UnMarshalDataObject(buffer);
    auto* received = vtkDataSet::SafeDownCast(copy);
    vtkDataArray* receivedScalars = received ? received->GetPointData()->GetScalars() : nullptr;
    back = receivedScalars && receivedScalars->GetName() ? receivedScalars->GetName() : "";
  }
  return names.emplace(name, back).first->second;
}

void Watch(vtkSMProxy* view)
{
  Observer()->Watch(view);
}
} // namespace OrvexDeliveredNames
