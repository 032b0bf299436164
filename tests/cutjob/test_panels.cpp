/*
 * Checks how a job taller than the media is split into overlapping panels: the band arithmetic,
 * the clipping of paths to a band, and whole jobs run through CutJobFixture. The whole-job tests
 * read the emitted command text back as pen-down segments. They shift each panel's segments into
 * job coordinates and compare them with the unpanelled cut, sampling points about every 10 units
 * with a tolerance of 1. PanelledJob draws a single sign and changes the media width, overlap,
 * flags and panel choice between calls to CutText, each of which reruns the whole cut and rereads
 * the job file. A last test checks that the panel options are refused or converted when they are
 * edited.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "cut_job_fixture.h"
#include "cutjob/command_reader.h"
#include "cutjob/panel_jobs.h"
#include "cutjob/panels.h"
#include "settings/settings_change.h"
#include "support/polygon_builder.h"

namespace {

// --- bands ----------------------------------------------------------------

TEST(PanelBands, FewestEqualBandsThatFitTheMediaWithTheOverlapBetweenThem) {
  struct Case {
    const char* name;
    long double height, media, overlap;
    std::size_t count;
  };
  const Case cases[] = {
      {"fits exactly", 1000, 1000, 100, 1},
      {"just too tall", 1001, 1000, 100, 2},
      {"three times the media", 3000, 1000, 100, 4},  // 3 bands reach only 2800
      {"three bands with room", 2800, 1000, 100, 3},
      {"no overlap", 3000, 1000, 0, 3},
      {"overlap nearly the media", 1100, 1000, 990, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bands start at −50 to show that they follow the given range rather than zero. n bands of
    // the media width reach n × media − (n − 1) × overlap. With media 1000 and overlap 100, three
    // bands reach 2800, so a height of 3000 needs four. With overlap 990 each band adds only 10,
    // so 1100 needs 11.
    const std::vector<PanelBand> bands = PanelBands(-50, -50 + c.height, c.media, c.overlap);
    ASSERT_EQ(bands.size(), c.count);
    EXPECT_EQ(bands.front().lo, -50);
    EXPECT_EQ(bands.back().hi, -50 + c.height);
    for (std::size_t i = 0; i < bands.size(); ++i) {
      EXPECT_LE(static_cast<double>(bands[i].hi - bands[i].lo), static_cast<double>(c.media) + 1e-9);
      if (i > 0) {
        // Neighbouring bands overlap by exactly the requested amount, and no band is wider than
        // the media.
        EXPECT_NEAR(static_cast<double>(bands[i - 1].hi - bands[i].lo), static_cast<double>(c.overlap), 1e-9);
      }
    }
  }
}

// --- clipping ----------------------------------------------------------------

double Length(const CutPath& p) {
  // Sums the straight steps in double; a path with fewer than two points has length 0.
  double sum = 0;
  for (std::size_t k = 1; k < p.points.size(); ++k)
    sum += std::hypot(static_cast<double>(p.points[k].x - p.points[k - 1].x),
                      static_cast<double>(p.points[k].y - p.points[k - 1].y));
  return sum;
}

TEST(ClipToBand, ALoopCrossingAnEdgeBecomesOneOpenPieceOnEachSideThatMeetWithoutAGap) {
  CutPaths job;
  // A letter "O" drawn as a square loop across the edge y = 500, its start
  // vertex inside the lower band.
  job.push_back(MakePath("O", {{0, 300}, {400, 300}, {400, 700}, {0, 700}, {0, 300}}, 2, true));
  // The third argument is the shortest piece kept, 10 here, as the cases in the next test show.
  const CutPaths lower = ClipPathsToBand(job, {0, 500}, 10);
  const CutPaths upper = ClipPathsToBand(job, {500, 1000}, 10);
  // There is one piece per side even though the start vertex (0, 300) lies in the lower band, so
  // the parts before and after the start are joined into a single open piece.
  ASSERT_EQ(lower.size(), 1u);
  ASSERT_EQ(upper.size(), 1u);
  for (const CutPaths* side : {&lower, &upper}) {
    const CutPath& piece = *side->front();
    EXPECT_FALSE(piece.closed);
    EXPECT_EQ(piece.color, 2);
    EXPECT_EQ(piece.points.front().y, 500);  // both ends on the edge
    EXPECT_EQ(piece.points.back().y, 500);
  }
  // The two pieces together are the whole loop, meeting at (0, 500) and (400, 500).
  EXPECT_DOUBLE_EQ(Length(*lower.front()) + Length(*upper.front()), 1600);
  const auto ends = [](const CutPath& p) {
    std::vector<long double> xs{p.points.front().x, p.points.back().x};
    std::sort(xs.begin(), xs.end());
    return xs;
  };
  EXPECT_EQ(ends(*lower.front()), ends(*upper.front()));
}

TEST(ClipToBand, PathsInsideStayWholeAndCrossingPathsGiveOnlyPiecesWithLength) {
  struct Case {
    const char* name;
    std::vector<ExtendedPoint> points;
    bool closed;
    std::size_t pieces;
  };
  // The dip reaches 3 below the edge, so each side of it inside the band is about 3 long. Together
  // they come to about 6, under the minimum of 10, and are dropped. Touching at one vertex gives
  // length 0. A path lying along y = 500 counts as inside.
  const Case cases[] = {
      {"inside: kept whole and closed", {{0, 10}, {50, 10}, {50, 60}, {0, 10}}, true, 1},
      {"open zigzag in, out and in again", {{0, 100}, {100, 600}, {200, 100}, {300, 600}}, false, 2},
      {"dips into the band by less than the minimum vector", {{0, 900}, {10, 497}, {20, 900}}, false, 0},
      {"touches the edge at one vertex", {{0, 900}, {10, 500}, {20, 900}}, false, 0},
      {"runs along the edge", {{0, 500}, {300, 500}}, false, 1},
      {"wholly outside", {{0, 600}, {300, 900}}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CutPaths job;
    job.push_back(MakePath("p", c.points, 1, c.closed));
    const CutPaths pieces = ClipPathsToBand(job, {0, 500}, 10);
    // Every piece kept is at least 10 long, never repeats a point in consecutive places, and lies
    // within the band with its edges included.
    ASSERT_EQ(pieces.size(), c.pieces);
    for (const auto& piece : pieces) {
      EXPECT_GE(Length(*piece), 10);
      for (std::size_t k = 1; k < piece->points.size(); ++k)  // no zero-length step
        EXPECT_FALSE(piece->points[k].x == piece->points[k - 1].x &&
                     piece->points[k].y == piece->points[k - 1].y);
      for (const ExtendedPoint& p : piece->points) {
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.y, 500);
      }
    }
  }
  CutPaths inside;
  inside.push_back(MakePath("in", {{0, 10}, {50, 10}, {50, 60}, {0, 10}}, 1, true));
  // A path wholly inside the band comes back still closed, unlike the open pieces of a crossing
  // loop.
  EXPECT_TRUE(ClipPathsToBand(inside, {0, 500}, 10).front()->closed);
}

// --- whole jobs ----------------------------------------------------------------

struct Segment {
  ExtendedPoint a, b;
};

// Replays the command text and keeps each pen-down move as a segment, offset by shift. Pen-up
// travel is dropped, so only what is actually cut is compared.
std::vector<Segment> CutSegments(const std::string& text, ExtendedPoint shift = {}) {
  std::vector<Segment> segments;
  ReadCommandText(text, [&](const PlotMove& m) {
    if (m.penDown)
      segments.push_back({{m.from.x + shift.x, m.from.y + shift.y}, {m.to.x + shift.x, m.to.y + shift.y}});
  });
  return segments;
}

double Distance(const ExtendedPoint& p, const Segment& s) {
  const double dx = static_cast<double>(s.b.x - s.a.x), dy = static_cast<double>(s.b.y - s.a.y);
  const double px = static_cast<double>(p.x - s.a.x), py = static_cast<double>(p.y - s.a.y);
  const double len2 = dx * dx + dy * dy;
  // Projects p onto the segment and clamps the result to its ends; a zero-length segment is
  // measured to its single point.
  const double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
  return std::hypot(px - t * dx, py - t * dy);
}

// Points every 10 units along the segments.
std::vector<ExtendedPoint> Samples(const std::vector<Segment>& segments) {
  std::vector<ExtendedPoint> points;
  for (const Segment& s : segments) {
    const double length = std::hypot(static_cast<double>(s.b.x - s.a.x), static_cast<double>(s.b.y - s.a.y));
    // There is at least one step, so even a short or zero-length segment contributes both its
    // ends. A segment 25 long gives 2 steps and points at 0, 12.5 and 25.
    const int steps = std::max(1, static_cast<int>(length / 10));
    for (int k = 0; k <= steps; ++k) {
      const long double t = static_cast<long double>(k) / steps;
      points.push_back({s.a.x + t * (s.b.x - s.a.x), s.a.y + t * (s.b.y - s.a.y)});
    }
  }
  return points;
}

bool Near(const ExtendedPoint& p, const std::vector<Segment>& segments, double tolerance = 1) {
  return std::any_of(segments.begin(), segments.end(),
                     [&](const Segment& s) { return Distance(p, s) <= tolerance; });
}

class PanelledJob : public CutJobFixture {
 protected:
  // 25 mm media, 2.5 mm overlap; the job is about 2800 units (three media) tall.
  static constexpr std::int32_t kMedia = 1000;
  // 3 × 1000 − 2 × 100 = 2800, so three panels just cover the sign, and several tests below expect
  // exactly three.
  static constexpr std::int32_t kOverlap = 100;

  void SetUp() override {
    CutJobFixture::SetUp();
    dev_.dmOvercut = 0;  // an overcut would run past the ends of pieces
  }

  // The lambda draws the open stroke as well: two points give one open segment. If the bands
  // follow the frame at 0–1000, 900–1900 and 1800–2800, the rectangle (y 700–1200) crosses 900 and
  // 1000 and the diamond (y 1500–2100) crosses 1800 and 1900.
  static void Sign(CutJobBuilder& p) {
    // A frame, letters across both panel edges and an open stroke through all.
    const auto loop = [&](std::vector<ExtendedPoint> pts) {
      p.MoveTo(pts[0].x, pts[0].y, kBlack);
      for (std::size_t k = 1; k < pts.size(); ++k) p.LineTo(pts[k].x, pts[k].y, kBlack);
    };
    loop({{0, 0}, {600, 0}, {600, 2800}, {0, 2800}, {0, 0}});
    loop({{100, 700}, {300, 700}, {300, 1200}, {100, 1200}, {100, 700}});
    loop({{350, 1500}, {500, 1800}, {350, 2100}, {200, 1800}, {350, 1500}});
    loop({{50, 100}, {550, 2700}});
  }

  // Each call reruns the whole cut with the current dev_ and settings_. A media width of 0 turns
  // panels off. A choice of n cuts only the n-th panel, counting from 1, and 0 cuts the whole job.
  std::string CutText(std::int32_t media, int choice = 0) {
    settings_.cutting.mediaWidth = media;
    settings_.cutting.panelOverlap = kOverlap;
    builder_.panelChoice = choice;
    Cut(Sign);
    return ReadFile(jobFile_);
  }

  static std::string ReadFile(const std::string& name) {
    // Binary mode keeps the bytes as written, so the texts compare byte for byte.
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // The offset of a panel's box from the job's box; adding it to the panel's own coordinates puts
  // its cuts back in job coordinates.
  ExtendedPoint Shift(const Panel& panel) const {
    const PanelLayout& layout = builder_.Panels();
    return {panel.box.minX - layout.job.minX, panel.box.minY - layout.job.minY};
  }
};

TEST_F(PanelledJob, EveryCutOfTheSignLiesOnSomePanelAndEveryPanelCutOnTheSignOrAMark) {
  struct Case {
    const char* name;
    std::int32_t flags;
    std::int32_t stepCount;
    bool marks;
  };
  const Case cases[] = {
      {"plain", 0, 1, true},
      {"without marks", 0, 1, false},
      {"weed border", DMF_WEEDBORDER, 1, true},
      {"turned half round", DMF_ROTATE180, 1, true},
      {"two copies in a row", 0, 2, true},
      {"tiled sort and loops clockwise", DMF_SORTTILED | DMF_LOOPCW, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears every case flag before setting this case's, so earlier cases do not leak into later
    // ones, while the fixture's other flags stay.
    dev_.Flags = (dev_.Flags & ~(DMF_WEEDBORDER | DMF_ROTATE180 | DMF_SORTTILED | DMF_LOOPCW)) | c.flags;
    dev_.dmStepCount = c.stepCount;
    settings_.cutting.panelMarks = c.marks;
    // The unpanelled cut is the reference, and it must leave no panel layout behind.
    const std::vector<Segment> whole = CutSegments(CutText(0));
    ASSERT_TRUE(builder_.Panels().Empty());
    const std::string text = CutText(kMedia);
    const PanelLayout layout = builder_.Panels();
    ASSERT_GE(layout.panels.size(), 3u);

    std::vector<Segment> panelled;
    for (const Panel& panel : layout.panels) {
      const std::string own = PanelCommandText(text, panel);
      const std::vector<Segment> cuts = CutSegments(own);
      ASSERT_FALSE(cuts.empty());
      for (const Segment& s : cuts) {  // within the media, from its own origin
        // Each panel's cuts are in that panel's own frame, between 0 and the media width in y.
        for (const ExtendedPoint& p : {s.a, s.b}) {
          EXPECT_GE(p.y, -1e-9);
          EXPECT_LE(p.y, kMedia + 1e-9);
        }
      }
      const std::vector<Segment> shifted = CutSegments(own, Shift(panel));
      for (const ExtendedPoint& p : Samples(shifted)) {
        // Points more than 1 beyond the job's width are taken as panel marks, which only the cases
        // with marks may produce.
        const bool mark = p.x < -1 || p.x > layout.job.Width() + 1;
        // Reporting once and breaking keeps one bad panel from flooding the log.
        if (!mark && !Near(p, whole)) {
          ADD_FAILURE() << "panel cut at " << static_cast<double>(p.x) << "," << static_cast<double>(p.y)
                        << " is not on the sign";
          break;
        }
        if (mark) {
          EXPECT_TRUE(c.marks);
        }
      }
      panelled.insert(panelled.end(), shifted.begin(), shifted.end());
    }
    // The converse check: every sample of the whole cut must lie within 1 of some panel's cut, so
    // nothing is lost at the panel edges.
    for (const ExtendedPoint& p : Samples(whole)) {
      if (!Near(p, panelled)) {
        ADD_FAILURE() << "sign cut at " << static_cast<double>(p.x) << "," << static_cast<double>(p.y)
                      << " is on no panel";
        break;
      }
    }
  }
}

TEST_F(PanelledJob, TheOverlapStripIsCutOnBothPanelsAndItsMarksMatch) {
  const std::string text = CutText(kMedia);
  const PanelLayout layout = builder_.Panels();
  ASSERT_EQ(layout.panels.size(), 3u);
  for (std::size_t i = 0; i + 1 < layout.panels.size(); ++i) {
    SCOPED_TRACE(i);
    const Panel& a = layout.panels[i];
    const Panel& b = layout.panels[i + 1];
    const std::vector<Segment> lower = CutSegments(PanelCommandText(text, a), Shift(a));
    const std::vector<Segment> upper = CutSegments(PanelCommandText(text, b), Shift(b));
    // lo is where panel b starts and hi is where panel a ends, both measured from the job's
    // bottom; the space between them is the overlap strip.
    const long double lo = b.box.minY - layout.job.minY, hi = a.box.maxY - layout.job.minY;
    EXPECT_NEAR(static_cast<double>(hi - lo), kOverlap, 1e-6);
    int strip = 0;
    for (const ExtendedPoint& p : Samples(lower)) {
      // Only samples at least 1 inside the strip are checked.
      if (p.y < lo + 1 || p.y > hi - 1) continue;
      ++strip;
      EXPECT_TRUE(Near(p, upper)) << static_cast<double>(p.x) << "," << static_cast<double>(p.y);
    }
    EXPECT_GT(strip, 20);  // the frame's sides, the stroke and the marks cross it
  }
}

TEST_F(PanelledJob, AJobThatFitsHasNoPanelsAndTheSameText) {
  const std::string off = CutText(0);
  // With media 4000 the 2800-tall job fits, so its text must match the unpanelled cut byte for
  // byte.
  EXPECT_EQ(CutText(4000), off);
  EXPECT_TRUE(builder_.Panels().Empty());
}

TEST_F(PanelledJob, OnePanelAloneIsThatPanelOfTheWhole) {
  // Force, speed and two copies are set so that the comparison also covers whatever these add to
  // each panel's text.
  dev_.Flags |= DMF_SENDFORCE | DMF_SENDSPEED;
  dev_.dmCopies = 2;
  const std::string whole = CutText(kMedia);
  const PanelLayout layout = builder_.Panels();
  ASSERT_EQ(layout.panels.size(), 3u);
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    // Counting from 1, cutting only panel n must give exactly the n-th panel's part of the whole
    // text.
    EXPECT_EQ(CutText(kMedia, n), PanelCommandText(whole, layout.panels[static_cast<std::size_t>(n) - 1]));
  }
  // Each panel ends with the job advance and the page command, as copies do.
  EXPECT_NE(PanelCommandText(whole, layout.panels[0]).find("PRPU127,0;\nPG0;\nej1;\n"), std::string::npos);
}

TEST_F(PanelledJob, EndAtOriginStillAdvancesBetweenPanels) {
  dev_.Flags |= DMF_ENDORIGIN;
  const std::string whole = CutText(kMedia);
  const PanelLayout layout = builder_.Panels();
  // With end-at-origin set, the first panel's part still contains PG0 and the last panel's part
  // has none.
  EXPECT_NE(PanelCommandText(whole, layout.panels[0]).find("PG0;"), std::string::npos);
  EXPECT_EQ(PanelCommandText(whole, layout.panels[2]).find("PG0;"), std::string::npos);
}

TEST_F(PanelledJob, PanelChoicesAndOptionsThatCannotWorkAreRefusedWithAMessage) {
  struct Case {
    const char* name;
    std::int32_t media, overlap;
    int choice;
    const char* says;
  };
  // With media 20 and overlap 19, each further band adds only 1, so the roughly 2800-tall sign
  // would need about 2781 bands, beyond the 1000 named in the message.
  const Case cases[] = {
      {"no such panel", kMedia, kOverlap, 4, "there is no panel 4: the job has 3 panels"},
      {"a panel of a job that fits", 4000, kOverlap, 1, "the job fits the media"},
      {"overlap as large as the media", kMedia, kMedia, 0, "PanelOverlap must be less than MediaWidth"},
      {"more panels than are made", 20, 19, 0, "at most 1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings_.cutting.panelOverlap = c.overlap;
    settings_.cutting.mediaWidth = c.media;
    // The builder is driven directly rather than through Cut, so the std::invalid_argument thrown
    // by EndDoc is caught here.
    builder_.settings = dev_;
    builder_.cutting = settings_.cutting;
    builder_.panelChoice = c.choice;
    builder_.BeginDoc();
    Sign(builder_);
    try {
      builder_.EndDoc();
      ADD_FAILURE() << "not refused";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

TEST(PanelOptions, NegativeWidthsAndOverlapsAsLargeAsTheMediaAreRefused) {
  struct Case {
    std::vector<std::string> assignments;
    bool accepted;
  };
  const Case cases[] = {
      {{"MediaWidth=610mm"}, true},
      {{"MediaWidth=610mm", "PanelOverlap=15mm", "PanelMarks=0"}, true},
      {{"MediaWidth=-1"}, false},
      {{"PanelOverlap=-5mm"}, false},
      {{"MediaWidth=10mm", "PanelOverlap=10mm"}, false},
      {{"MediaWidth=5mm"}, false},  // below the default overlap of 10 mm
      {{"PanelMarks=2"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.assignments.front());
    EditableSettings s;
    const EditableSettings before = s;
    // A refused batch leaves the options exactly as they were, so no assignment in it is applied,
    // even in the two-assignment case.
    const std::vector<std::string> errors = ApplyEditableAssignments(s, c.assignments);
    EXPECT_EQ(errors.empty(), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(s.options, before.options);
    }
  }
  EditableSettings s;
  ASSERT_TRUE(ApplyEditableAssignments(s, {"MediaWidth=610mm", "PanelOverlap=15mm"}).empty());
  // Millimetres convert at 40 units each: 610 mm is 24400 and 15 mm is 600.
  EXPECT_EQ(s.options.mediaWidth, 24400);
  EXPECT_EQ(s.options.panelOverlap, 600);
}

}  // namespace
