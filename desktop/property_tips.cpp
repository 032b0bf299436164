/*
 * Picks the tool tip for each properties row. The tool force and speed rows and the two pen rows
 * get a sentence built from the row's kind and caption. Every other row is looked up in a fixed
 * table by option name, field name or, failing both, caption. A row with no table entry gets an
 * empty tip.
 */
#include "desktop/property_tips.h"

#include <string_view>

namespace {

using K = PropertyRowKind;

// One table entry: the key PropertyTip computes for a row, and the tip text for it.
struct Tip {
  std::string_view key;  // a field's or option's name, else a list's caption
  const char* text;
};

// Searched front to back, so only the first entry with a key is ever used; keys must match the
// rows' names and captions exactly or the row gets no tip.
constexpr Tip kTips[] = {
    {"dmCopies", "How many copies of the job to cut (at least 1)"},
    {"dmScale", "The size of the cut in percent of the drawing; 100 cuts it as drawn"},
    {"dmStepCount", "How many copies are laid side by side in one row"},
    {"dmFindOrigin",
     "How the cutter finds where to start: not at all, by its origin mark (also correcting skew or scale), "
     "or by "
     "the edge of the media"},
    {"dmEdgeOffset", "With Find Origin set to Edge: how far from the edge of the media the job starts"},
    {"dmJobSpace",
     "The gap the cutter moves on after the job, so that the next job follows with this space; auto leaves "
     "it to "
     "the cutter"},
    {"Combine Polygons", "Yes joins paths whose ends meet into one cut"},
    {"dmSamePoint", "How far apart (in steps of 5 plotter units) two path ends may be and still be joined"},
    {"Loop Control", "The direction in which every closed path is cut"},
    {"Mirror", "Mirror the job across its x axis, its y axis or both (for cutting on the back of the media)"},
    {"Rotate Image", "Turn the job on the media by a quarter, half or three quarter turn"},
    {"Sort Method",
     "The order in which the paths are cut: in the drawing's order, or sorted to shorten the travel"},
    {"dmTiled",
     "With the sort method Tiled: the length of media cut before the cutter moves on to the next stretch"},
    {"Multiple Pen Output",
     "Yes selects a tool for each colour of the drawing; No cuts everything with one tool"},
    {"Weed Border", "Yes cuts a rectangle around the job, to weed the vinyl off around it"},
    {"dmWeedSpace", "The space between the job and the weed border"},
    {"dmMinimumVector",
     "Segments shorter than this are left out where they hardly change the path's direction"},
    {"End Point",
     "Where the cutter stops after the job: past its end, ready for the next job, or at the origin"},
    {"dmUnrollCount",
     "How many times the media is pulled off the roll before cutting, so it runs freely (0: never)"},
    {"Rubber Mode", "Yes cuts the job twice: with tool 2, then with tool 1, sending forces and speeds"},
    {"dmOvercut", "How far each closed cut runs on past its start, so the shape comes free of the media"},
    {"Units", "Show and enter the lengths in inches or in centimetres"},
    {"Send Force To Tool",
     "Yes sends each tool's force to the cutter; No leaves the forces set on the cutter"},
    {"Send Speed To Tool",
     "Yes sends each tool's speed to the cutter; No leaves the speeds set on the cutter"},
    {"dmUnrollVel", "The speed at which the media is pulled off the roll"},
    {"dmUpVel", "The speed of travel between cuts, with the tool lifted"},
    {"Up Speed = Down Speed", "Yes makes the travel between cuts as fast as the cutting of the tool in use"},
    {"BladeOffset",
     "Drag-knife compensation: how far the blade tip trails the centre of the holder (typically 0.25 mm); 0 "
     "turns "
     "it off"},
    {"BladeCornerAngle", "With a blade offset: corners that turn by more than this get a swivel arc"},
    {"InsideFirst", "Yes cuts closed paths that lie inside another (letter counters) before it"},
    {"CompactCoordinates",
     "Yes writes every coordinate as a whole plotter unit: the commands shrink to about two "
     "fifths"},
    {"SerialFlowControl",
     "How a serial cutter paces the line: none (chunks and pauses), xonxoff or rtscts (set the cutter to the "
     "same)"},
    {"SerialChunkPause",
     "Without flow control: the pause after each 4000-byte chunk sent to a serial cutter"},
    {"SerialStallTimeout", "A serial cutter that takes no data for this long fails the cut"},
    {"CurveTolerance",
     "The most a cut may stray from a curve; 0 keeps the tolerance that grows with the job"},
    {"MediaWidth",
     "The usable width of the media across the roll; a taller job is cut in panels that fit it (0: no "
     "panels)"},
    {"PanelOverlap", "How far neighbouring panels overlap, so they can be laid together without a gap"},
    {"PanelMarks", "Yes cuts alignment marks at the ends of each overlap, to lay the panels together by"},
};

// "Force Applied To Black Tool #1": "Black Tool #1".
std::string ToolOf(const std::string& caption) {
  // Everything after the first " To " is the tool's name; a caption without it is returned whole.
  const std::size_t to = caption.find(" To ");
  return to == std::string::npos ? caption : caption.substr(to + 4);
}

std::string ToolTip(const PropertyRow& row) {
  // Dereferences row.field; the pen rows and the tool rows that reach here are all built by
  // FieldRow, so each has one.
  const std::string field = row.field->name;
  const std::string tool = ToolOf(row.caption);
  // The pen rows mirror tool 2's edits, so their tips point at tool 2 instead of naming a tool
  // from the caption.
  if (row.kind == K::PrPenForce) return "How hard the pen presses: the same as the force of Red Tool #2";
  if (row.kind == K::PrPenSpeed) return "How fast the pen draws: the same as the speed of Red Tool #2";
  // Example: the caption "Force Applied To Black Tool #1" gives "How hard Black Tool #1 presses;
  // sent when Send Force To Tool is Yes".
  if (field.starts_with("dmForce"))
    return "How hard " + tool + " presses; sent when Send Force To Tool is Yes";
  // Every other row that reaches this point is treated as a speed row.
  return "How fast " + tool + " cuts; sent when Send Speed To Tool is Yes";
}

}  // namespace

std::string PropertyTip(const PropertyRow& row) {
  if (row.kind == K::PrPenForce || row.kind == K::PrPenSpeed) return ToolTip(row);
  // The choice row Sort Method has no field, so its key is its caption, which matches the table's
  // "Sort Method" entry.
  const std::string_view key = row.kind == K::PrOption ? std::string_view(row.option->name)
                               : row.field             ? std::string_view(row.field->name)
                                                       : std::string_view(row.caption);
  // The eight dmForce and eight dmVelocity tool rows get a built tip here, so the table has no
  // entries for them.
  if (key.starts_with("dmForce") || key.starts_with("dmVelocity")) return ToolTip(row);
  for (const Tip& tip : kTips)
    if (tip.key == key) return tip.text;
  // An empty tip leaves the control and its label without a tool tip.
  return {};
}
