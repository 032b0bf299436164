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

class TCutJobFixture : public ::testing::Test {
 public:
  static constexpr std::uint32_t kBlack = 0xFF000000;  // opaque black: pen 0

  // A square of 1000 units from the origin, drawn as one closed path.
  static void Square(CutJobBuilder& p, std::uint32_t color) {
    p.moveto(0, 0, color);
    p.lineto(1000, 0, color);
    p.lineto(1000, 1000, color);
    p.lineto(0, 1000, color);
    p.lineto(0, 0, color);
  }
  static void BlackSquare(CutJobBuilder& p) { Square(p, kBlack); }

 protected:
  TTempDir dir;
  TLogOutput log{dir.path().string(), "cutjob"};
  TLogScope logScope{log};
  AppSettings settings{dir.file("settings.ini"), TScreenSize{1024, 768}};
  CutterSettings& dev = settings.UserDevMode;
  CutJobBuilder builder;
  std::string jobFile = dir.file("job.txt");
  // Handed to the builder's EndDoc by Cut.
  orvex::stop_token stop;
  ProgressCallback progress;

  void SetUp() override { settings.DefaultProperties(); }

  // One cut request with the current settings: begin the document, draw, end
  // it, and write the text to jobFile.
  Result Cut(const std::function<void(CutJobBuilder&)>& draw) {
    const SettingsCorrections corrections = CorrectionsFor(dev);
    builder.settings = dev;
    builder.cutting = settings.cutting;
    builder.BeginDoc();
    builder.pencolor = kBlack;
    draw(builder);
    const std::string text = builder.EndDoc(stop, progress);
    corrections.ApplyTo(dev);
    return WriteCommandFile(jobFile, text);
  }
};
