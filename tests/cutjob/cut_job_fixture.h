#pragma once
// A cut-job builder wired to test-owned collaborators: default settings in a
// temporary folder and a log of its own. A cut writes its command text to
// jobFile as "File Output" does, and stores the corrections a cut makes in
// the settings, as the session does.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "app/delivery.h"
#include "cutjob/cut_job_builder.h"
#include "cutjob/settings_corrections.h"
#include "settings/app_settings.h"
#include "settings/log.h"
#include "support/temp_dir.h"

class CutJobFixture : public ::testing::Test {
 public:
  static constexpr std::uint32_t kBlack = 0xFF000000;  // opaque black: pen 0

  // A square of 1000 units from the origin, drawn as one closed path.
  static void Square(CutJobBuilder& p, std::uint32_t color) {
    p.MoveTo(0, 0, color);
    p.LineTo(1000, 0, color);
    p.LineTo(1000, 1000, color);
    p.LineTo(0, 1000, color);
    p.LineTo(0, 0, color);
  }
  static void BlackSquare(CutJobBuilder& p) { Square(p, kBlack); }

 protected:
  TempDir dir_;
  LogOutput log_{dir_.Path().string(), "cutjob"};
  LogScope logScope_{log_};
  AppSettings settings_{dir_.File("settings.ini"), ScreenSize{1024, 768}};
  CutterSettings& dev_ = settings_.userDevMode;
  CutJobBuilder builder_;
  std::string jobFile_ = dir_.File("job.txt");
  // Handed to the builder's EndDoc by Cut.
  orvex::stop_token stop_;
  ProgressCallback progress_;

  void SetUp() override { settings_.DefaultProperties(); }

  // One cut request with the current settings: begin the document, draw, end
  // it, and write the text to jobFile.
  Result Cut(const std::function<void(CutJobBuilder&)>& draw) {
    const SettingsCorrections corrections = CorrectionsFor(dev_);
    builder_.settings = dev_;
    builder_.cutting = settings_.cutting;
    builder_.BeginDoc();
    builder_.pencolor = kBlack;
    draw(builder_);
    const std::string text = builder_.EndDoc(stop_, progress_);
    corrections.ApplyTo(dev_);
    return WriteCommandFile(jobFile_, text);
  }
};
