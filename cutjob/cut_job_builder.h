#pragma once
// CutJobBuilder, the cut-job builder: receives the artwork as move, line and curve
// calls, turns it into pen-numbered polygons and runs the end-of-document
// stages that produce the cutter's command text. It only builds text: it asks
// nobody, opens no port and shows nothing. Messages the stages have for the
// user are collected in messages. It reads its settings and never changes
// them: the corrections a cut makes are a pass before the build
// (cutjob/settings_corrections.h).
//
// The stages themselves (clean-up and joining, layout, tiling, ordering,
// command text) live in their own files as functions over the polygon list;
// this class holds the state of one document and drives them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cutjob/curve_flattening.h"
#include "geometry/path_data.h"
#include "geometry/polygon.h"
#include "geometry/polygon_cleanup.h"
#include "geometry/utils.h"
#include "settings/cutter_settings.h"
#include "settings/cutting_options.h"
#include "settings/job_control.h"
#include "settings/stop_token.h"

struct PanelLayout;

// The working rectangle of the end-of-document stages, in plotter units.
struct JobBox {
  long double minX = 0, minY = 0, maxX = 0, maxY = 0;
  long double Width() const { return maxX - minX; }
  long double Height() const { return maxY - minY; }
};

class CutJobBuilder {
 public:
  CutJobBuilder();
  ~CutJobBuilder();
  CutJobBuilder(const CutJobBuilder&) = delete;
  CutJobBuilder& operator=(const CutJobBuilder&) = delete;

  // --- document state ---------------------------------------------------
  std::int32_t beginPolygon = -1;
  std::int32_t c1 = 0;
  std::uint8_t curPenSelected = 0;
  std::vector<std::string> hpgl;  // the job's command lines
  ExtendedPoint last{};
  ExtendedPoint p1{};
  ExtendedPoint p2{};
  std::uint32_t pencolor = 0;
  ExtendedPathData path;
  CutPaths polygons;
  const ExtendedRect* prclclip = nullptr;  // clip rectangle in force; nullptr: no clipping
  JobBox jobBox;

  // The cutter settings the document is built with; the stages only read them.
  CutterSettings settings{};
  // The cutting options beside the record (drag-knife offset, inside first).
  CuttingOptions cutting;
  // Texts for the user that came up while building, in order (the caller
  // shows them). A stage that cannot go on throws instead.
  std::vector<std::string> messages;
  // The tolerance the last document's curves were flattened with, in
  // plotter units of its command text, and how many curves there were.
  CurveFlattening flattening;
  // Which panel of a job taller than the media to write: 0 all, one after
  // another, N only panel N (the job must then have panels).
  int panelChoice = 0;
  // The panels of the last EndDoc, their text ranges filled in; empty when
  // the job was not panelled.
  const PanelLayout& Panels() const { return *panels_; }

  // --- accumulation: artwork in, pen-numbered polygons out ----------------
  void MoveTo(long double x, long double y, std::uint32_t color);
  void LineTo(long double x, long double y, std::uint32_t color);
  void PolyBezier(const std::vector<ExtendedPoint>& points, std::uint32_t color);
  static int GetPenNumber(std::uint32_t alphaColor);
  void PolygonPenUp(const ExtendedPoint& pnt);
  void PolygonPenDown(const ExtendedPoint& pnt);
  void PolygonAdd(const ExtendedPoint& pnt);
  void PolygonAddPoint(const ExtendedPoint& pnt);
  void PolygonClipInit(const ExtendedPoint& pnt);
  int PolygonClip(const ExtendedPoint& pnt);

  // --- document pipeline ---------------------------------------------------
  void BeginDoc();
  bool DrvStartDoc();
  // Turns the drawn path into the command text and returns it as delivered
  // to a cutter: every line followed by a line feed. Throws JobCanceled when
  // stop is requested between two stages; progress hears of each stage
  // ("join", "layout", ..., "commands") before it runs. Both may be empty.
  std::string EndDoc(const orvex::stop_token& stop = {}, const ProgressCallback& progress = {});
  bool DrvEndDoc(const orvex::stop_token& stop = {}, const ProgressCallback& progress = {});
  bool DrvSendPage();
  // Flattens path and turns its move and line points into pen-numbered
  // polygons (the first half of EndDoc). The pieces are glued to their
  // neighbours as they are finished (the gluing of Reassemble, which
  // DrvEndDoc completes), so a large job never holds all its pieces at once.
  void PathToPolygons();
  // Glues every finished polygon after the glued ones onto its neighbours,
  // the last one too when lastToo; polygons[0, gluedCount) stays glued.
  void GlueFinishedPolygons(bool lastToo);

 private:
  std::unique_ptr<PanelLayout> panels_;
  NeighbourGlue glue_;
  std::size_t gluedCount_ = 0;  // polygons[0, gluedCount_) are glued
  std::size_t gluedAway_ = 0;   // polygons that gluing has removed
  bool glueAsDrawn_ = false;    // inside PathToPolygons
};

// Contrast correction of one colour channel before the nearest-pen search.
int CorrectIntensity(int v);
