#pragma once
// The first picture of the plugin's outputs, in every client front end.
//
// When a representation is made for an output of one of the plugin's
// proxies (in the GUI after Apply, in pvpython and pvbatch by Show()), and
// the producer's proxy carries an <OrvexDefaultDisplay .../> hint, the
// representation gets the defaults the hint names before it is first drawn:
//
//   <OrvexDefaultDisplay array="Orientation Coloring"/>
//       colour by the point array as it stands: its bytes are the colours
//       (MapScalars off, no scalar bar); coloured by another array later,
//       the representation maps scalars again (MapScalars on), and off once
//       more when coloured by this array again;
//   <OrvexDefaultDisplay block="Image Quality" array="Data" preset="Grayscale"
//                        blocks_representation="Block Slice"/>
//       a source's output in its "Image" layout (an image): coloured by the
//       point array named by block, through that array's own colour map
//       with the named preset, fitted to the array's range, without scalar
//       bar; in its "Blocks" layout (a multi-block): only the named block,
//       coloured by its point array `array`, the colour map fitted to that
//       block's range (and kept there), as blocks_representation when given;
//
//   <OrvexDefaultDisplay port="1" array="BoundaryType" association="cells"
//                        categories="0;high-angle;1;low-angle;..."
//                        category_colors="0 0 0 0.5 0.5 0.5 ..." hidden="5"/>
//       colour by the (cell) array through a categorical colour map: each
//       value its annotation and colour, the values in hidden transparent;
//       the legend stays; line_width="2": lines of a map (not a volume's
//       faces) drawn that many pixels wide;
//
//   <OrvexDefaultDisplay port="0" .../>
//       the hint applies to that output port only (a filter with several
//       outputs: its other outputs keep the host's choice);
//
//   <OrvexDefaultDisplay ... volume_representation="Surface"/>
//       an output that spans all three axes (a volume) gets that
//       representation type instead of the RepresentationType hint's;
//       a volume stays lit, so that its faces stand apart.
//
// An image that is no volume (a scan, a volume of one slice, the IPF output
// of either) comes up as "Slice", unlit; an image of one row or one column
// of points, which a slice cannot draw, as "Surface" (a line in the same
// colours). Other outputs (a Threshold's) keep the host's choice, unlit
// unless they are volumes.
//
// Of several hints, the first whose block the output holds applies (a
// source whose blocks depend on its file names one per kind of file), else
// the first. Otherwise the representation type comes from the proxy's own
// RepresentationType hint. Representations made while a state file is loaded keep the state's
// values. The defaults are set through the representation's properties, so
// the user can change every one of them afterwards.
//
// Installed once per client process when the plugin library is loaded
// (GUI, pvpython, pvbatch); server processes do nothing.

namespace OrvexDisplayDefaults
{
// Starts watching for new representations (idempotent). Returns false on a
// process that has no client side.
bool Install();
}
