#pragma once
// Where the panels of a job taller than the media lie over its preview. The
// cut and the preview see the same artwork turned differently (the preview
// follows the origin corner too), so a band across the cut's y is a band
// across one of the preview's axes; this finds which and places each
// panel's band and the overlap strips in the preview area's pixels.

#include <vector>

#include "cutjob/panels.h"
#include "geometry/draw_surface.h"
#include "job/job_processor.h"

struct PanelPreview {
  std::vector<RectF> panels;     // each panel's band across the area, in panel order
  std::vector<RectF> overlaps;   // the strip each pair of neighbours shares
  bool bandsAreColumns = false;  // the bands run down the preview (cut y along its x)
};

// Nothing when the layout has no panels or the preview has no artwork.
PanelPreview PanelPreviewFor(const PanelLayout& layout, const JobSettings& settings,
                             const PreviewGeometry& preview, const PreviewArea& area);
