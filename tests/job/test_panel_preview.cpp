// The panels drawn over the preview lie where the cut puts them, however the
// origin corner and the rotation turn the preview against the cut.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cutjob/command_reader.h"
#include "job/panel_preview.h"
#include "settings/app_settings.h"
#include "settings/job_settings.h"
#include "settings/log.h"
#include "support/temp_dir.h"
#include "support/vertex_job.h"

namespace {

// A 10-point square's cut length in plotter units.
constexpr double kMarkerLength = 4 * 10 * 1016.0 / 72;

class PanelPreviewTest : public ::testing::Test {
 protected:
  // The fixture logs into its temporary folder and writes a job file. It sets overcut to zero and
  // gives the media width and panel overlap from which the test expects at least two panels.
  PanelPreviewTest() : log_(dir_.Path().string(), "job"), logScope_(log_) {
    settings_.DefaultProperties();
    settings_.SetDevPresent(true);
    settings_.vertexFileName = jobFile_;
    settings_.cutting.mediaWidth = 800;
    settings_.cutting.panelOverlap = 80;
    settings_.userDevMode.dmOvercut = 0;
    // A frame one inch by three and a small marker square in one corner.
    VertexJob job;
    // The frame is 72 by 216 points, which is one inch by three. The marker is a 10-point square
    // from (5, 195) to (15, 205), near one end of the frame. Its perimeter of 40 points gives
    // kMarkerLength as 40 × 1016 / 72 ≈ 564.4 plotter units.
    job.MoveTo(0, 0).LineTo(72, 0).LineTo(72, 216).LineTo(0, 216).LineTo(0, 0);
    job.MoveTo(5, 195).LineTo(15, 195).LineTo(15, 205).LineTo(5, 205).LineTo(5, 195);
    WriteWholeFile(jobFile_, job.Bytes());
  }

  // The panel whose own cut holds the marker whole.
  static int MarkerPanel(const CutJobResult& result) {
    // Each panel's slice of the command text is replayed. The running length restarts at every new
    // cut and grows by each pen-down segment. The first panel whose running length comes within 3
    // units of the marker's perimeter is returned, or -1 if none does.
    for (std::size_t i = 0; i < result.panels.panels.size(); ++i) {
      double length = 0;
      bool found = false;
      ReadCommandText(PanelCommandText(result.commandText, result.panels.panels[i]), [&](const PlotMove& m) {
        if (m.startsCut) length = 0;
        if (m.penDown)
          length +=
              std::hypot(static_cast<double>(m.to.x - m.from.x), static_cast<double>(m.to.y - m.from.y));
        // The check runs after every move, so a cut of exactly the marker's length is caught at
        // its last segment. The 3-unit margin absorbs rounding to whole plotter coordinates.
        if (std::abs(length - kMarkerLength) < 3) found = true;
      });
      if (found) return static_cast<int>(i);
    }
    return -1;
  }

  // The marker's centre in the preview's pixels: the second path drawn.
  static ExtendedPoint MarkerCentre(const PreviewGeometry& preview, const PreviewArea& area) {
    // Points are summed from the second MoveTo up to the third, which is the marker's closed
    // square. Its closing point repeats the first corner, so the average leans toward that corner
    // but still lies inside the square.
    const auto path = PreviewPathFor(preview, area);
    int moves = 0;
    ExtendedPoint sum{};
    int count = 0;
    for (std::size_t i = 0; i < path->Count(); ++i) {
      const auto& p = path->GetPoint(i);
      if (p.kind == PathPointKind::MoveTo) ++moves;
      if (moves == 2) {
        sum.x += p.point.x;
        sum.y += p.point.y;
        ++count;
      }
    }
    return {sum.x / count, sum.y / count};
  }

  TempDir dir_;
  LogOutput log_;
  LogScope logScope_;
  std::string jobFile_ = dir_.File("job.tmp");
  AppSettings settings_{dir_.File("settings.ini")};
  JobInput input_;
};

TEST_F(PanelPreviewTest, TheMarkersPanelIsTheBandDrawnOverTheMarkerForEveryCornerAndTurn) {
  const OriginCorner corners[] = {OlUl, OlLl, OlUr, OlLr};
  const std::int32_t turns[] = {0, DMF_ROTATE90, DMF_ROTATE180, DMF_ROTATE270};
  // The preview area is 947 by 455 pixels, wider than it is tall.
  const PreviewArea area{0, 0, 947, 455};
  for (const OriginCorner corner : corners) {
    for (const std::int32_t turn : turns) {
      SCOPED_TRACE("corner " + std::to_string(corner) + " turn " + std::to_string(turn));
      settings_.originLocation = corner;
      // The old rotation flags are cleared first, so a turn from the previous iteration cannot
      // linger. With a turn of 0, no rotation flag is set.
      settings_.userDevMode.Flags &= ~(DMF_ROTATE90 | DMF_ROTATE180 | DMF_ROTATE270);
      settings_.userDevMode.Flags |= turn;
      JobProcessor processor;
      const CutJobResult result = processor.Cut(JobSettingsOf(settings_), input_);
      ASSERT_TRUE(result.result.IsOk() && !result.empty) << result.result.message;
      ASSERT_GE(result.panels.panels.size(), 2u);
      const int marker = MarkerPanel(result);
      ASSERT_GE(marker, 0);

      const PanelPreview shown =
          PanelPreviewFor(result.panels, JobSettingsOf(settings_), result.preview, area);
      ASSERT_EQ(shown.panels.size(), result.panels.panels.size());
      const ExtendedPoint c = MarkerCentre(result.preview, area);
      // When the bands are columns, only the centre's x decides which band holds it; otherwise
      // only its y does.
      const double at = static_cast<double>(shown.bandsAreColumns ? c.x : c.y);
      for (std::size_t i = 0; i < shown.panels.size(); ++i) {
        const RectF& band = shown.panels[i];
        const double lo = shown.bandsAreColumns ? band.left : band.top;
        const double hi = shown.bandsAreColumns ? band.right : band.bottom;
        // Exactly one band may contain the centre: the panel whose cut holds the marker. If
        // neighbouring bands overlap, this also requires the centre to lie outside every shared
        // strip.
        EXPECT_EQ(at >= lo && at <= hi, static_cast<int>(i) == marker) << "panel " << i + 1;
      }
    }
  }
}

}  // namespace
