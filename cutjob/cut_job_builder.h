#pragma once
// CutJobBuilder, the cut-job builder: receives the artwork as move, line and curve
// calls, turns it into pen-numbered polygons and runs the end-of-document
// stages that produce the cutter's command text.
//
// The stages themselves (clean-up and joining, layout, tiling, ordering,
// command text) live in their own files as functions over the polygon list;
// this class holds the state of one document and drives them.

#include <cstdint>
#include <string>
#include <vector>

#include "app/output_port.h"
#include "geometry/path_data.h"
#include "geometry/polygon.h"
#include "geometry/utils.h"

class AppSettings;

// The working rectangle of the end-of-document stages, in plotter units.
struct TJobBox {
  long double MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
  long double Width() const { return MaxX - MinX; }
  long double Height() const { return MaxY - MinY; }
};

class CutJobBuilder {
 public:
  CutJobBuilder();
  ~CutJobBuilder();
  CutJobBuilder(const CutJobBuilder&) = delete;
  CutJobBuilder& operator=(const CutJobBuilder&) = delete;

  // --- document state ---------------------------------------------------
  std::int32_t BeginPolygon = -1;
  std::int32_t c1 = 0;
  std::uint8_t CurPenSelected = 0;
  std::vector<std::string> hpgl;  // the job's command lines
  TExtendedPoint last{};
  TExtendedPoint p1{};
  TExtendedPoint p2{};
  std::uint32_t pencolor = 0;
  TExtendedPathData path;
  CutPaths polygons;
  const TExtendedRect* prclclip = nullptr;  // clip rectangle in force; nullptr: no clipping
  std::string portName;                     // output port name of the job
  TJobBox jobBox;

  // The settings this builder reads. Tests hand in their own; nullptr means
  // the process-wide appSettings().
  AppSettings* options = nullptr;
  AppSettings& Options();

  // --- accumulation: artwork in, pen-numbered polygons out ----------------
  void SetPortName(const std::string& name) { portName = name; }
  void moveto(long double x, long double y, std::uint32_t color);
  void lineto(long double x, long double y, std::uint32_t color);
  void PolyBezier(const std::vector<TExtendedPoint>& points, std::uint32_t color);
  static int GetPenNumber(std::uint32_t AlphaColor);
  void PolygonPenUp(const TExtendedPoint& pnt);
  void PolygonPenDown(const TExtendedPoint& pnt);
  void PolygonAdd(const TExtendedPoint& pnt);
  void PolygonAddPoint(const TExtendedPoint& pnt);
  void PolygonClipInit(const TExtendedPoint& pnt);
  int PolygonClip(const TExtendedPoint& pnt);

  // --- document pipeline ---------------------------------------------------
  void BeginDoc();
  bool DrvStartDoc();
  // Turns the drawn path into the command text and delivers it to the port
  // named by portName; says whether it was delivered, canceled or failed.
  TDeliveryResult EndDoc();
  bool DrvEndDoc();
  bool DrvSendPage();
  // Flattens path and turns its move and line points into pen-numbered
  // polygons (the first half of EndDoc).
  void PathToPolygons();
};

// Contrast correction of one colour channel before the nearest-pen search.
int CorrectIntensity(int v);

// The process-wide cut-job builder, created on first use.
CutJobBuilder& cutJobBuilder();
