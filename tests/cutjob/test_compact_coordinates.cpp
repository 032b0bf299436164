// Compact coordinates read back with the command reader: every vertex the
// cutter is sent is the exact one rounded to a whole unit (never further than
// half a unit away, however long the path), no step is of zero length, and
// the text is the same as before wherever the option is off.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cut_job_fixture.h"
#include "cutjob/command_reader.h"
#include "cutjob/compact_coordinates.h"

namespace {

using Cut = std::vector<ExtendedPoint>;

// The cuts a text makes: each cut's vertices from where the pen goes down.
std::vector<Cut> Cuts(const std::string& text) {
  std::vector<Cut> cuts;
  ReadCommandText(text, [&](const PlotMove& move) {
    if (!move.penDown) return;
    if (move.startsCut) cuts.push_back({move.from});
    cuts.back().push_back(move.to);
  });
  return cuts;
}

// Pen-down steps that do not move the pen, other than a pen that only goes down.
int ZeroLengthSteps(const std::string& text) {
  int zero = 0;
  ReadCommandText(text, [&](const PlotMove& move) {
    if (move.penDown && !move.startsCut && move.from.x == move.to.x && move.from.y == move.to.y) ++zero;
  });
  return zero;
}

long double Distance(const ExtendedPoint& a, const ExtendedPoint& b) {
  return std::max(std::fabs(a.x - b.x), std::fabs(a.y - b.y));
}

bool Within(const ExtendedPoint& exact, const ExtendedPoint& written, long double tolerance) {
  return Distance(exact, written) <= tolerance;
}

// The written vertices of a cut follow its exact vertices in order: each
// exact vertex rounds to the written vertex the pen stands at, and the pen
// moves on only to the rounding of the next exact vertex.
void ExpectRoundedAlong(const Cut& exact, const Cut& written, long double tolerance) {
  ASSERT_FALSE(written.empty());
  for (const ExtendedPoint& w : written) {
    ASSERT_EQ(w.x, std::round(w.x));
    ASSERT_EQ(w.y, std::round(w.y));
  }
  std::size_t at = 0;
  for (const ExtendedPoint& e : exact) {
    // Within the tolerance of two written vertices (a half just past a
    // rounding boundary in the exact text): the nearer one.
    const bool next = at + 1 < written.size() && Within(e, written[at + 1], tolerance);
    if (Within(e, written[at], tolerance) &&
        !(next && Distance(e, written[at + 1]) < Distance(e, written[at])))
      continue;
    ++at;
    ASSERT_LT(at, written.size()) << "exact vertex " << e.x << "," << e.y << " has no written vertex";
    ASSERT_TRUE(Within(e, written[at], tolerance))
        << "exact " << e.x << "," << e.y << " written " << written[at].x << "," << written[at].y;
  }
  EXPECT_EQ(at + 1, written.size()) << "written vertices beyond the exact path";
}

void ExpectSameCutsRounded(const std::string& exactText, const std::string& compactText,
                           long double tolerance) {
  const std::vector<Cut> exact = Cuts(exactText);
  const std::vector<Cut> compact = Cuts(compactText);
  ASSERT_EQ(exact.size(), compact.size());
  for (std::size_t i = 0; i < exact.size(); ++i) {
    SCOPED_TRACE("cut " + std::to_string(i));
    ExpectRoundedAlong(exact[i], compact[i], tolerance);
  }
  EXPECT_EQ(ZeroLengthSteps(compactText), 0);
}

TEST(CompactCoordinates, PenDownLines) {
  struct Case {
    const char* name;
    Cut points;
    const char* line;
  };
  const Case cases[] = {
      {"steps between rounded points",
       {{0.4L, 0.4L}, {10.6L, 0.2L}, {10.6L, 5.5L}},
       "PAPU0,0PDPR11,0 PA11,6;"},
      {"negative halves round away from zero", {{-0.5L, -1.5L}, {2.5L, -2.49L}}, "PAPU-1,-2PDPRPA3,-2;"},
      {"a step that rounds to nothing is left out",
       {{0, 0}, {0.3L, 0.2L}, {5, 0}, {5.2L, 0.4L}, {9, 0}},
       "PAPU0,0PDPR5,0 PA9,0;"},
      {"an end that does not move takes the last step's place",
       {{0, 0}, {5, 5}, {10, 10}, {10.3L, 9.8L}},
       "PAPU0,0PDPR5,5 PA10,10;"},
      {"a path within one unit only puts the pen down",
       {{3.1L, 3.1L}, {3.3L, 2.9L}, {2.8L, 3.2L}},
       "PAPU3,3PDPR"},
      {"one point", {{7.7L, 8.2L}}, "PAPU8,8PDPR"},
      {"no points", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CompactPointsLine(c.points), c.line);
  }
}

TEST(CompactCoordinates, ALongSpiralEndsWhereItShould) {
  // 100,000 short segments with fractional coordinates: each step rounded on
  // its own would drift by up to half a unit per step.
  Cut spiral;
  const int segments = 100000;
  for (int i = 0; i <= segments; ++i) {
    const long double t = i * 0.013L;
    const long double r = 20 + 0.037L * i;
    spiral.push_back({5000.3L + r * std::cos(t), 4000.7L + r * std::sin(t)});
  }
  const std::string text = CompactPointsLine(spiral) + "\n";
  const std::vector<Cut> cuts = Cuts(text);
  ASSERT_EQ(cuts.size(), 1u);
  ExpectRoundedAlong(spiral, cuts[0], 0.5L);
  EXPECT_EQ(cuts[0].back().x, std::round(spiral.back().x));
  EXPECT_EQ(cuts[0].back().y, std::round(spiral.back().y));
  EXPECT_EQ(ZeroLengthSteps(text), 0);
}

class CompactJob : public CutJobFixture {
 protected:
  std::string CutText(const std::function<void(CutJobBuilder&)>& draw, bool compact) {
    settings_.cutting.compactCoordinates = compact;
    EXPECT_TRUE(Cut(draw).IsOk());
    return ReadWholeFile(jobFile_);
  }
};

TEST_F(CompactJob, WholeUnitJobsLoseOnlyTheirZeroSteps) {
  // The golden job whose curve side leaves a zero-length step: the only change.
  const auto draw = [](CutJobBuilder& p) {
    p.MoveTo(0, 0, kBlack);
    p.LineTo(1000, 0, kBlack);
    p.PolyBezier({{1000, 0}, {1000, 1000}, {1000, 500}, {1000, 1000}}, kBlack);
    p.LineTo(0, 1000, kBlack);
    p.LineTo(0, 0, kBlack);
  };
  EXPECT_EQ(CutText(draw, false),
            "BJ5;\n\nPAPU0,1000PDPR0,-1000 1000,0 0,1000 0,0 PA0,1000;\nPAPU1000,0;\nPRPU127,0;\nPG0;\n");
  EXPECT_EQ(CutText(draw, true),
            "BJ5;\n\nPAPU0,1000PDPR0,-1000 1000,0 0,1000 PA0,1000;\nPAPU1000,0;\nPRPU127,0;\nPG0;\n");
}

TEST_F(CompactJob, FractionalJobsWithEveryStageOn) {
  // Curves, overcut, copies, two tools with forces and speeds: only the
  // coordinates change; every other line stays as it was.
  dev_.dmOvercut = 17;
  dev_.dmCopies = 2;
  dev_.dmStepCount = 2;
  dev_.Flags |= DMF_MULTIPEN | DMF_SENDFORCE | DMF_SENDSPEED;
  const auto draw = [](CutJobBuilder& p) {
    p.MoveTo(10.3, 20.7, kBlack);
    p.PolyBezier({{10.3, 20.7}, {400.2, -90.9}, {800.45, 700.1}, {1203.77, 410.33}}, kBlack);
    p.LineTo(1500.5, 1500.5, kBlack);
    p.LineTo(10.3, 20.7, kBlack);
    p.MoveTo(2000.123, 100.987, 0xFF0000FF);
    p.LineTo(2000.4, 100.6, 0xFF0000FF);
    p.LineTo(2600.49, 900.51, 0xFF0000FF);
  };
  const std::string exact = CutText(draw, false);
  const std::string compact = CutText(draw, true);
  ExpectSameCutsRounded(exact, compact, 0.5L + 1e-3L);  // the exact text's 4 decimals may add up a little
  EXPECT_LT(compact.size(), exact.size());

  std::istringstream e(exact), c(compact);
  std::string el, cl;
  while (std::getline(e, el) && std::getline(c, cl)) {
    if (el.find("PDPR") == std::string::npos && el.rfind("PAPU", 0) != 0) {
      EXPECT_EQ(cl, el);
    }
  }
}

TEST(CompactCoordinatesSampleSign, ShrinksTheTextAndKeepsEveryVertex) {
  const std::string sign = std::string(ORVEX_SAMPLES_DIR) + "/sign.vtx";
  TempDir dir;
  const auto cut = [&](bool compact) {
    const std::string ini = dir.File(compact ? "compact.ini" : "exact.ini");
    const std::string out = dir.File(compact ? "compact.hpgl" : "exact.hpgl");
    WriteWholeFile(ini, compact ? "[cutting]\nCompactCoordinates=1\n" : "");
    std::ostringstream o, err;
    EXPECT_EQ(RunCli({"cut", "--input", sign, "--settings", ini, "--output", out}, o, err), 0) << err.str();
    return ReadWholeFile(out);
  };
  const std::string exact = cut(false);
  const std::string compact = cut(true);
  ExpectSameCutsRounded(exact, compact, 0.5L + 1e-2L);
  EXPECT_LT(compact.size() * 100, exact.size() * 45) << compact.size() << " of " << exact.size() << " bytes";
}

}  // namespace
