#pragma once
// Vertex placement: the step every vertex record passes through once per
// pass. Each point is kept in two views:
//  - unplaced: y turned downwards, measured from the artwork's lowest x and y,
//    in plotter units. This is what the cut-job builder receives.
//  - placed: mirrored and turned as the settings ask (origin corner
//    included), measured from the placed artwork's lowest x and y and scaled
//    to the preview area. This is what the preview path receives.
// One class serves the three passes: bounds, draw (preview) and print (cut).

#include <array>
#include <cstdint>
#include <memory>

#include "geometry/draw_surface.h"
#include "geometry/path_data.h"
#include "geometry/utils.h"
#include "job/vertex_file.h"
#include "settings/job_settings.h"

class CutJobBuilder;

// The current pass. The bounds pass starts in TMM_Init and moves to
// TMM_MinMax with its first point.
enum MinMaxState { TmmInit, TmmMinMax, TmmDraw, TmmPrint };

// Plotter units per inch.
inline constexpr std::int32_t kPlotterDPI = 1016;

// Turns p a quarter turn in place: (x, y) becomes (y, -x).
void Rotate(ExtendedPoint& p);

using BezierPoints = std::array<ExtendedPoint, 4>;

class Placement : public VertexPlacement {
 public:
  // placement turns the preview's view; builder is fed by the print pass (not
  // owned; nullptr when there is none, and a print pass then throws).
  explicit Placement(const PlacementSettings& placement, CutJobBuilder* builder = nullptr)
      : placement_(placement), builder_(builder) {}

  // The pass state: what the passes measured and drew so far.
  BezierPoints bezparam{};   // control polygon of the current segment, unplaced, in points
  BezierPoints bezparamr{};  // the same polygon, placed, in points
  BezierPoints bezprint{};   // bezparam in the builder's plotter units
  BezierPoints bezpoints{};  // bezparamr in preview pixels
  std::int32_t dpi = kPlotterDPI;
  std::int32_t vectorCount = 0;  // records handled since the action began (both passes)
  ExtendedPoint minvalue{};      // bounds of the unplaced points, in points
  ExtendedPoint maxValue{};
  ExtendedPoint minValueR{};  // bounds of the placed points, in points
  ExtendedPoint maxValueR{};
  MinMaxState minMaxState = TmmInit;
  ExtendedPoint scale{};                          // preview pixels per point
  std::unique_ptr<ExtendedPathData> previewPath;  // the preview path; none before the first action
  RectF img{};                                    // the preview drawing rectangle
  // Whether the print pass also builds the preview path. A host with nothing
  // to show the preview on (the command line) skips it: on a large sign it
  // costs about a third of the cut.
  bool previewWhilePrinting = true;

  // Places one record (points in the drawing program's coordinates: points,
  // y upwards). What happens depends on MinMaxState.
  void ProcessPoint(const ExtendedPoint& anch, const ExtendedPoint& left, const ExtendedPoint& right,
                    const ExtendedPoint& prev, std::int32_t vnum, std::uint32_t color) override;

  // Widens the unplaced bounds by p and the placed bounds by q (the first
  // point of a bounds pass sets them).
  void MinMax(const ExtendedPoint& p, const ExtendedPoint& q);

  // Adds one cubic curve to the preview path: a move to the first point, then
  // a curve through the second and third to the fourth, all in color.
  void Curve(const BezierPoints& points, std::uint32_t color);

  // An unplaced point in the builder's plotter units, from the artwork's lowest x and y.
  ExtendedPoint PrinterPoint(const ExtendedPoint& p) const;
  // A placed point in preview pixels.
  ExtendedPoint PreviewPoint(const ExtendedPoint& p) const;

 private:
  ExtendedPathData& PreviewPath();
  CutJobBuilder& Builder() const;

  const PlacementSettings placement_;
  CutJobBuilder* const builder_;
};
