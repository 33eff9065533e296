#include "OrvexDisplayDefaults.h"

#include "vtkCallbackCommand.h"                // the registration observer
#include "vtkCommand.h"                        // RegisterEvent
#include "vtkDataAssembly.h"                   // block selector names
#include "vtkDataAssemblyUtilities.h"          // the hierarchy of a multi-block
#include "vtkDataObject.h"                     // POINT attribute type
#include "vtkNew.h"                            // observer
#include "vtkPVArrayInformation.h"             // range of the shown block
#include "vtkPVDataInformation.h"              // data of the shown block
#include "vtkPVDataSetAttributesInformation.h" // its point arrays
#include "vtkPVXMLElement.h"                   // proxy hints
#include "vtkProcessModule.h"                  // process type
#include "vtkSMPVRepresentationProxy.h"        // scalar colouring, scalar bars
#include "vtkSMProperty.h"                      // colour array changes
#include "vtkSMPropertyHelper.h"               // property values
#include "vtkSMProxyIterator.h"                // the views of a session
#include "vtkSMProxyManager.h"                 // registration events
#include "vtkSMSessionProxyManager.h"          // state loading flag
#include "vtkSMSourceProxy.h"                  // producer
#include "vtkSMTransferFunctionProxy.h"        // colour map preset and range
#include "vtkSMViewProxy.h"                    // views
#include "vtkWeakPointer.h"                    // representation of a deferred step

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The producer of the representation's input and its output port, or false.
bool Producer(vtkSMProxy* repr, vtkSMSourceProxy*& producer, unsigned int& port)
{
  vtkSMProperty* input = repr->GetProperty("Input");
  if (!input)
  {
    return false;
  }
  vtkSMPropertyHelper helper(input, /*quiet=*/true);
  if (helper.GetNumberOfElements() < 1)
  {
    return false;
  }
  producer = vtkSMSourceProxy::SafeDownCast(helper.GetAsProxy(0));
  port = helper.GetOutputPort(0);
  return producer != nullptr;
}

// The selector of the block named `block` in the output's hierarchy, whose
// node names are the block names made valid (blanks dropped: "ImageQuality").
std::string BlockSelector(const std::string& block)
{
  return "//" + vtkDataAssembly::MakeValidNodeName(block.c_str());
}

// Whether the output is a multi-block (a source's "Blocks" layout).
bool IsComposite(vtkSMSourceProxy* producer, unsigned int port)
{
  vtkPVDataInformation* info = producer->GetDataInformation(port);
  return info && info->IsCompositeDataSet();
}

// The producer's <OrvexDefaultDisplay> hint for its output, or null: of
// several, the first whose block the output holds (a multi-block: a block of
// that name; an image: a point array of that name; a source whose blocks
// depend on its file names has one hint per kind of file), else the first.
// A hint with port="N" applies to output port N only.
vtkPVXMLElement* DisplayHint(vtkSMSourceProxy* producer, unsigned int port)
{
  const bool composite = IsComposite(producer, port);
  vtkPVXMLElement* hints = producer->GetHints();
  if (!hints)
  {
    return nullptr;
  }
  vtkPVXMLElement* first = nullptr;
  for (unsigned int i = 0; i < hints->GetNumberOfNestedElements(); ++i)
  {
    vtkPVXMLElement* hint = hints->GetNestedElement(i);
    if (!hint->GetName() || std::string(hint->GetName()) != "OrvexDefaultDisplay")
    {
      continue;
    }
    // A hint with a port attribute is for that output port alone.
    const char* hintPort = hint->GetAttribute("port");
    if (hintPort && *hintPort && std::to_string(port) != hintPort)
    {
      continue;
    }
    const char* block = hint->GetAttribute("block");
    if (!block || !*block)
    {
      return hint;
    }
    if (!first)
    {
      first = hint;
    }
    if (!composite)
    {
      vtkPVDataInformation* info = producer->GetDataInformation(port);
      if (info && info->GetPointDataInformation()->GetArrayInformation(block))
      {
        return hint;
      }
      continue;
    }
    vtkPVDataInformation* info = producer->GetSubsetDataInformation(
      port, BlockSelector(block).c_str(), vtkDataAssemblyUtilities::HierarchyName());
    if (info && info->GetNumberOfPoints() > 0)
    {
      return hint;
    }
  }
  return first;
}

// Whether the output is an image of one row or one column of points (or one
// point), which an image slice cannot draw.
bool IsLine(vtkSMSourceProxy* producer, unsigned int port)
{
  vtkPVDataInformation* info = producer->GetDataInformation(port);
  if (!info || info->GetNumberOfPoints() == 0 || info->GetDataSetType() != VTK_IMAGE_DATA)
  {
    return false;
  }
  const int* extent = info->GetExtent();
  int flat = 0;
  for (int axis = 0; axis < 3; ++axis)
  {
    flat += extent[2 * axis + 1] <= extent[2 * axis];
  }
  return flat >= 2;
}

// Whether the producer's output spans all three axes: a volume, not a map.
bool IsVolume(vtkSMSourceProxy* producer, unsigned int port)
{
  vtkPVDataInformation* info = producer->GetDataInformation(port);
  if (!info || info->GetNumberOfPoints() == 0)
  {
    return false;
  }
  const double* bounds = info->GetBounds();
  return bounds[1] > bounds[0] && bounds[3] > bounds[2] && bounds[5] > bounds[4];
}

template <typename T>
void SetValue(vtkSMProxy* proxy, const char* name, T value)
{
  if (vtkSMProperty* property = proxy->GetProperty(name))
  {
    vtkSMPropertyHelper(property).Set(value);
  }
}

// The array's colour map (shared by every representation coloured by an
// array of that name, as the host does) gets the preset and the range of the
// array. Of a multi-block: its range in the shown block, kept there (the host
// would otherwise widen it to the range over all blocks, hidden ones
// included); of an image (no block): its range, rescaled by the host as
// usual.
void FitColourMap(vtkSMProxy* repr, vtkSMSourceProxy* producer, unsigned int port,
  const std::string& block, const char* array, const char* preset)
{
  vtkSMProperty* lutProperty = repr->GetProperty("LookupTable");
  vtkSMProxy* lut = lutProperty ? vtkSMPropertyHelper(lutProperty).GetAsProxy() : nullptr;
  if (!lut)
  {
    return;
  }
  if (preset && *preset)
  {
    vtkSMTransferFunctionProxy::ApplyPreset(lut, preset, false);
  }
  vtkPVDataInformation* info = block.empty()
    ? producer->GetDataInformation(port)
    : producer->GetSubsetDataInformation(port, BlockSelector(block).c_str(), vtkDataAssemblyUtilities::HierarchyName());
  vtkPVArrayInformation* values =
    info ? info->GetPointDataInformation()->GetArrayInformation(array) : nullptr;
  if (values)
  {
    double range[2];
    values->GetComponentRange(0, range);
    if (range[0] <= range[1])
    {
      vtkSMTransferFunctionProxy::RescaleTransferFunction(lut, range[0], range[1], false);
      if (!block.empty())
      {
        SetValue(lut, "AutomaticRescaleRangeMode", -1); // "Never"
      }
    }
  }
  lut->UpdateVTKObjects();
}

// A representation shown in an array's own bytes (MapScalars off) maps the
// scalars again as soon as it is coloured by another array (the user picks
// KAM from the colour menu: its floats through a colour map, not as grey
// levels), and shows the bytes again when coloured by that array again.
void MapOtherArrays(vtkSMProxy* repr, const char* colourArray)
{
  vtkSMProperty* colouring = repr->GetProperty("ColorArrayName");
  if (!colouring)
  {
    return;
  }
  struct Watch
  {
    vtkWeakPointer<vtkSMProxy> Representation;
    std::string Array;
  };
  vtkNew<vtkCallbackCommand> observer;
  observer->SetClientData(new Watch{ repr, colourArray });
  observer->SetClientDataDeleteCallback([](void* data) { delete static_cast<Watch*>(data); });
  observer->SetCallback([](vtkObject*, unsigned long, void* data, void*) {
    const Watch* watch = static_cast<Watch*>(data);
    vtkSMProxy* shown = watch->Representation;
    vtkSMProperty* name = shown ? shown->GetProperty("ColorArrayName") : nullptr;
    vtkSMProperty* map = shown ? shown->GetProperty("MapScalars") : nullptr;
    if (!name || !map)
    {
      return;
    }
    const char* current = vtkSMPropertyHelper(name).GetInputArrayNameToProcess();
    const int wanted = current && watch->Array == current ? 0 : 1;
    if (vtkSMPropertyHelper(map).GetAsInt() != wanted)
    {
      vtkSMPropertyHelper(map).Set(wanted);
      shown->UpdateVTKObjects();
    }
  });
  colouring->AddObserver(vtkCommand::ModifiedEvent, observer);
}

// The categorical colour map of a hint with categories="v;text;v;text;...",
// category_colors="r g b r g b ..." (0..1, one triple per category) and
// optionally hidden="v ...": values whose elements are drawn transparent
// (the colour map's opacity of each category).
void SetCategories(vtkSMProxy* repr, vtkPVXMLElement* hint)
{
  vtkSMProperty* lutProperty = repr->GetProperty("LookupTable");
  vtkSMProxy* lut = lutProperty ? vtkSMPropertyHelper(lutProperty).GetAsProxy() : nullptr;
  if (!lut)
  {
    return;
  }
  std::vector<std::string> annotations;
  {
    std::stringstream text(hint->GetAttribute("categories"));
    std::string item;
    while (std::getline(text, item, ';'))
    {
      annotations.push_back(item);
    }
  }
  if (annotations.size() % 2 != 0)
  {
    return;
  }
  std::vector<double> colours;
  if (const char* colourText = hint->GetAttribute("category_colors"))
  {
    std::stringstream text(colourText);
    double value = 0.0;
    while (text >> value)
    {
      colours.push_back(value);
    }
  }
  SetValue(lut, "IndexedLookup", 1); // "Interpret Values As Categories"
  {
    vtkSMPropertyHelper helper(lut, "Annotations");
    helper.SetNumberOfElements(static_cast<unsigned int>(annotations.size()));
    for (size_t k = 0; k < annotations.size(); ++k)
    {
      helper.Set(static_cast<unsigned int>(k), annotations[k].c_str());
    }
  }
  if (colours.size() == 3 * (annotations.size() / 2))
  {
    vtkSMPropertyHelper(lut, "IndexedColors").Set(colours.data(), static_cast<unsigned int>(colours.size()));
  }
  const char* hiddenText = hint->GetAttribute("hidden");
  if (hiddenText && *hiddenText && lut->GetProperty("IndexedOpacities"))
  {
    std::vector<double> hidden;
    {
      std::stringstream text(hiddenText);
      double value = 0.0;
      while (text >> value)
      {
        hidden.push_back(value);
      }
    }
    std::vector<double> opacities;
    for (size_t k = 0; k < annotations.size(); k += 2)
    {
      const double value = std::atof(annotations[k].c_str());
      opacities.push_back(std::find(hidden.begin(), hidden.end(), value) == hidden.end() ? 1.0 : 0.0);
    }
    vtkSMPropertyHelper(lut, "IndexedOpacities").Set(opacities.data(), static_cast<unsigned int>(opacities.size()));
    SetValue(lut, "EnableOpacityMapping", 1);
  }
  lut->UpdateVTKObjects();
}

// Hides the representation's scalar bar in every view that shows it. The GUI
// shows a scalar bar for a newly coloured representation after it has been
// registered, so this runs once the event loop is back (in pvpython and
// pvbatch, whose Show() shows no scalar bar, there is no event loop).
void HideScalarBarLater(vtkSMProxy* repr)
{
  if (!QCoreApplication::instance())
  {
    return;
  }
  vtkWeakPointer<vtkSMProxy> weak(repr);
  QTimer::singleShot(0, [weak]() {
    vtkSMProxy* shown = weak;
    if (!shown || !shown->GetSessionProxyManager())
    {
      return;
    }
    vtkNew<vtkSMProxyIterator> views;
    views->SetSessionProxyManager(shown->GetSessionProxyManager());
    views->SetModeToOneGroup();
    for (views->Begin("views"); !views->IsAtEnd(); views->Next())
    {
      vtkSMProxy* view = views->GetProxy();
      vtkSMProperty* representations = view ? view->GetProperty("Representations") : nullptr;
      if (!representations)
      {
        continue;
      }
      vtkSMPropertyHelper helper(representations);
      for (unsigned int i = 0; i < helper.GetNumberOfElements(); ++i)
      {
        if (helper.GetAsProxy(i) == shown)
        {
          vtkSMPVRepresentationProxy::SetScalarBarVisibility(shown, view, false);
          if (auto* viewProxy = vtkSMViewProxy::SafeDownCast(view))
          {
            viewProxy->StillRender();
          }
        }
      }
    }
  });
}

void OnRegister(vtkObject*, unsigned long, void*, void* callData)
{
  auto* info = static_cast<vtkSMProxyManager::RegisteredProxyInformation*>(callData);
  if (!info || info->Type != vtkSMProxyManager::RegisteredProxyInformation::PROXY || !info->Proxy ||
    !info->GroupName)
  {
    return;
  }
  if (std::string(info->GroupName) != "representations")
  {
    return;
  }
  vtkSMProxy* repr = info->Proxy;
  vtkSMSessionProxyManager* pxm = repr->GetSessionProxyManager();
  if (!vtkSMPVRepresentationProxy::SafeDownCast(repr) || (pxm && pxm->GetInLoadXMLState()))
  {
    return;
  }
  vtkSMSourceProxy* producer = nullptr;
  unsigned int port = 0;
  vtkPVXMLElement* hint = Producer(repr, producer, port) ? DisplayHint(producer, port) : nullptr;
  const char* array = hint ? hint->GetAttribute("array") : nullptr;
  if (!array || !*array)
  {
    return;
  }
  const bool volume = IsVolume(producer, port);
  const bool composite = IsComposite(producer, port);
  if (hint->GetAttribute("categories"))
  {
    // Categories of a cell array (the boundary types): the colour map names
    // them, so its legend stays.
    const char* association = hint->GetAttribute("association");
    vtkSMPVRepresentationProxy::SetScalarColoring(repr, array,
      association && std::string(association) == "cells" ? vtkDataObject::CELL : vtkDataObject::POINT);
    SetValue(repr, "MapScalars", 1);
    SetCategories(repr, hint);
    if (!volume)
    {
      SetValue(repr, "Ambient", 1.0);
      SetValue(repr, "Diffuse", 0.0);
      // Lines one pixel wide vanish over a map of many colours.
      const char* width = hint->GetAttribute("line_width");
      if (width && std::atof(width) > 0.0)
      {
        SetValue(repr, "LineWidth", std::atof(width));
      }
    }
    repr->UpdateVTKObjects();
    return;
  }
  const char* solid = hint->GetAttribute("volume_representation");
  if (volume && solid && *solid)
  {
    // The representation type hint is for maps; a volume is shown as a
    // block, not as one of its layers.
    SetValue(repr, "Representation", solid);
  }
  else if (!volume && !composite && producer->GetDataInformation(port)->GetDataSetType() == VTK_IMAGE_DATA)
  {
    // A map (a scan, a volume of one slice) as an image slice; a scan of one
    // row or one column, which a slice cannot draw, as a line in the same
    // colours.
    SetValue(repr, "Representation", IsLine(producer, port) ? "Surface" : "Slice");
  }
  const char* block = hint->GetAttribute("block");
  if (block && *block && composite)
  {
    // The "Blocks" layout: the named block alone, coloured by its array.
    const char* blockRepresentation = hint->GetAttribute("blocks_representation");
    if (blockRepresentation && *blockRepresentation && !volume)
    {
      SetValue(repr, "Representation", blockRepresentation);
    }
    vtkSMPVRepresentationProxy::SetScalarColoring(repr, array, vtkDataObject::POINT);
    if (vtkSMProperty* selectors = repr->GetProperty("BlockSelectors"))
    {
      vtkSMPropertyHelper(selectors).Set(BlockSelector(block).c_str());
    }
    SetValue(repr, "MapScalars", 1);
    FitColourMap(repr, producer, port, block, array, hint->GetAttribute("preset"));
  }
  else if (block && *block)
  {
    // The "Image" layout: the block's column is the point array of its name.
    vtkSMPVRepresentationProxy::SetScalarColoring(repr, block, vtkDataObject::POINT);
    SetValue(repr, "MapScalars", 1);
    FitColourMap(repr, producer, port, std::string(), block, hint->GetAttribute("preset"));
  }
  else
  {
    // The array's bytes are the colours.
    vtkSMPVRepresentationProxy::SetScalarColoring(repr, array, vtkDataObject::POINT);
    SetValue(repr, "MapScalars", 0);
    MapOtherArrays(repr, array);
  }
  if (!volume)
  {
    // A map, not a lit surface: its colours as the colour map gives them
    // (the host's lights tint a surface warm). A volume keeps its lights,
    // which set its faces apart.
    SetValue(repr, "Ambient", 1.0);
    SetValue(repr, "Diffuse", 0.0);
  }
  repr->UpdateVTKObjects();
  HideScalarBarLater(repr);
}
} // namespace

namespace OrvexDisplayDefaults
{
bool Install()
{
  static unsigned long tag = 0;
  if (tag != 0)
  {
    return true;
  }
  const vtkProcessModule::ProcessTypes type = vtkProcessModule::GetProcessType();
  if ((type != vtkProcessModule::PROCESS_CLIENT && type != vtkProcessModule::PROCESS_BATCH) ||
    !vtkSMProxyManager::IsInitialized())
  {
    return false;
  }
  vtkNew<vtkCallbackCommand> observer;
  observer->SetCallback(&OnRegister);
  tag = vtkSMProxyManager::GetProxyManager()->AddObserver(vtkCommand::RegisterEvent, observer);
  return true;
}

namespace
{
// Installs the watcher when the plugin library is loaded.
[[maybe_unused]] const bool Installed = Install();
}
} // namespace OrvexDisplayDefaults
