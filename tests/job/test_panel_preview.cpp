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

class PanelPreview : public ::testing::Test {
 protected:
  PanelPreview() : log(dir.path().string(), "job"), logScope(log) {
    settings.DefaultProperties();
    settings.SetDevPresent(true);
    settings.FFileName = jobFile;
    settings.cutting.mediaWidth = 800;
    settings.cutting.panelOverlap = 80;
    settings.UserDevMode.dmOvercut = 0;
    // A frame one inch by three and a small marker square in one corner.
    TVertexJob job;
    job.MoveTo(0, 0).LineTo(72, 0).LineTo(72, 216).LineTo(0, 216).LineTo(0, 0);
    job.MoveTo(5, 195).LineTo(15, 195).LineTo(15, 205).LineTo(5, 205).LineTo(5, 195);
    WriteWholeFile(jobFile, job.Bytes());
  }

  // The panel whose own cut holds the marker whole.
  static int MarkerPanel(const CutJobResult& result) {
    for (std::size_t i = 0; i < result.panels.panels.size(); ++i) {
      double length = 0;
      bool found = false;
      ReadCommandText(PanelCommandText(result.commandText, result.panels.panels[i]), [&](const TPlotMove& m) {
        if (m.startsCut) length = 0;
        if (m.penDown)
          length +=
              std::hypot(static_cast<double>(m.to.x - m.from.x), static_cast<double>(m.to.y - m.from.y));
        if (std::abs(length - kMarkerLength) < 3) found = true;
      });
      if (found) return static_cast<int>(i);
    }
    return -1;
  }

  // The marker's centre in the preview's pixels: the second path drawn.
  static TExtendedPoint MarkerCentre(const PreviewGeometry& preview, const TPreviewArea& area) {
    const auto path = PreviewPathFor(preview, area);
    int moves = 0;
    TExtendedPoint sum{};
    int count = 0;
    for (std::size_t i = 0; i < path->Count(); ++i) {
      const auto& p = path->GetPoint(i);
      if (p.Kind == TPathPointKind::MoveTo) ++moves;
      if (moves == 2) {
        sum.x += p.Point.x;
        sum.y += p.Point.y;
        ++count;
      }
    }
    return {sum.x / count, sum.y / count};
  }

  TTempDir dir;
  TLogOutput log;
  TLogScope logScope;
  std::string jobFile = dir.file("job.tmp");
  AppSettings settings{dir.file("settings.ini")};
  JobInput input;
};

TEST_F(PanelPreview, TheMarkersPanelIsTheBandDrawnOverTheMarkerForEveryCornerAndTurn) {
  const TOriginLocation corners[] = {OL_UL, OL_LL, OL_UR, OL_LR};
  const std::int32_t turns[] = {0, DMF_ROTATE90, DMF_ROTATE180, DMF_ROTATE270};
  const TPreviewArea area{0, 0, 947, 455};
  for (const TOriginLocation corner : corners) {
    for (const std::int32_t turn : turns) {
      SCOPED_TRACE("corner " + std::to_string(corner) + " turn " + std::to_string(turn));
      settings.FOriginLocation = corner;
      settings.UserDevMode.Flags &= ~(DMF_ROTATE90 | DMF_ROTATE180 | DMF_ROTATE270);
      settings.UserDevMode.Flags |= turn;
      JobProcessor processor;
      const CutJobResult result = processor.Cut(JobSettingsOf(settings), input);
      ASSERT_TRUE(result.result.IsOk() && !result.empty) << result.result.message;
      ASSERT_GE(result.panels.panels.size(), 2u);
      const int marker = MarkerPanel(result);
      ASSERT_GE(marker, 0);

      const TPanelPreview shown =
          PanelPreviewFor(result.panels, JobSettingsOf(settings), result.preview, area);
      ASSERT_EQ(shown.panels.size(), result.panels.panels.size());
      const TExtendedPoint c = MarkerCentre(result.preview, area);
      const double at = static_cast<double>(shown.bandsAreColumns ? c.x : c.y);
      for (std::size_t i = 0; i < shown.panels.size(); ++i) {
        const TRectF& band = shown.panels[i];
        const double lo = shown.bandsAreColumns ? band.Left : band.Top;
        const double hi = shown.bandsAreColumns ? band.Right : band.Bottom;
        EXPECT_EQ(at >= lo && at <= hi, static_cast<int>(i) == marker) << "panel " << i + 1;
      }
    }
  }
}

}  // namespace
