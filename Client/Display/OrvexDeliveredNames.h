#pragma once
// The names of colour arrays that the client receives from a server.
//
// ParaView carries the geometry a client draws (a render view below its
// remote-render threshold) from the server in VTK's legacy serial form. VTK
// 9.2 writes the name of an unsigned-char array that is the active scalars
// with its escapes doubled and reads back only what comes before the first
// escape: the colour array "Orientation Coloring" of the Inverse Pole Figure
// arrives as "Orientation", and a representation coloured by its name finds
// no such array and is drawn in its solid colour. An array that is not the
// active scalars, and every array on the server, keeps its name.
//
// The first-picture watcher (OrvexDisplayDefaults), installed in every
// client process the plugin library is loaded into, hands it each view.
// Before each render of a render view, for each visible representation
// coloured by a name that this serial form does not carry, the active
// unsigned-char scalars of the data delivered to this process that came
// back under the cut name (only where no array of the full name is there)
// get the full name again. The colours themselves arrive whole; nothing
// else is touched.

#include <string>

class vtkSMProxy;

namespace OrvexDeliveredNames
{
// The name under which an unsigned-char array named `name` that is the
// active scalars of a data set comes back from VTK's serial form (found by
// the round trip itself, once per name): `name` itself where it survives.
const std::string& DeliveredName(const std::string& name);

// Mends the names before each render of `view` from now on, if it is a
// render view (once per view however often it is called).
void Watch(vtkSMProxy* view);
}
