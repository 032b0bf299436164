// The real OrvexPrintMac as a user meets it, as a separate process on its
// own X server: the export script rewrites the job file while the app is
// open, the app previews the new job by itself, and the cut (Ctrl+P) sends
// the new job to the cutter simulator on loopback, byte for byte what the
// command-line tool makes of the same file and settings.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>

#include "cli/commands.h"
#include "comm/ports/output_port.h"
#include "settings/app_settings.h"
#include "support/eventually.h"
#include "support/vertex_job.h"
#include "x_program_session.h"

using namespace std::chrono_literals;

namespace {

TEST(ProgramUnderX, ARewrittenJobFileIsPreviewedByItselfAndCutAsRewritten) {
  XProgramSession x;
  if (!x.Problem().empty()) GTEST_SKIP() << "no X server could be started: " << x.Problem();
  ASSERT_TRUE(HaveProgram("xdotool")) << "xdotool is missing (scripts/install-deps.sh installs it)";

  const std::string received = x.Dir().File("received.hpgl");
  SimProcess sim({"--port", "0", "--no-udp", "--output", received});
  ASSERT_TRUE(sim.WaitListening()) << sim.AllLines();
  const std::string port = "lan127.0.0.1:" + std::to_string(sim.TcpPort());

  // The user's settings: the simulator entered by hand and chosen.
  const std::string settingsFile = x.Dir().File("OrvexPrintMac.ini");
  {
    AppSettings stored(settingsFile);
    stored.Load();
    stored.manualports = {port};
    stored.SetPrinterName(port);
    ASSERT_TRUE(stored.Save().IsOk());
  }
  const std::string job = x.Dir().File("DivEduro.tmp");
  WriteWholeFile(job, VertexRectangle(144, 72).Bytes());

  SimProcess& app = x.Start(ORVEX_DESKTOP_APP_PATH, ORVEX_MATERIAL_FLOW_DIR,
                            {"--settings", settingsFile, "--no-discovery", job});
  const std::optional<std::string> window =
      x.WaitForWindow("Trimora Interface for Illustrator - DivEduro.tmp", 60s);
  ASSERT_TRUE(window) << app.AllLines();
  // The windows carry the class the desktop entry names.
  const std::optional<std::string> wmClass = x.X("xprop -id " + *window + " WM_CLASS");
  ASSERT_TRUE(wmClass);
  EXPECT_NE(ReadWholeFile(std::string(ORVEX_SOURCE_DIR) + "/desktop/orvexprint.desktop")
                .find("StartupWMClass=OrvexPrintMac"),
            std::string::npos);
  EXPECT_NE(wmClass->find("\"OrvexPrintMac\""), std::string::npos) << *wmClass;
  // The first preview (after the two-second material-flow picture).
  ASSERT_TRUE(x.WaitForLog("TMainFrm.PreviewButtonClick end Preview size (", 60s)) << x.Log();

  // The export script writes the job again while the app is open.
  WriteWholeFile(job, VertexRectangle(288, 144, 0xFF0000FF).Bytes());
  ASSERT_TRUE(x.WaitForLog("TMainFrm.status \"" + job + "\" changed: the preview shows the new job", 30s))
      << x.Log();

  ASSERT_TRUE(x.PressKeys(*window, "ctrl+p"));
  // What the command-line tool makes of the same file with the same settings.
  const std::string cliSettings = x.Dir().File("cli.ini");
  std::filesystem::copy_file(settingsFile, cliSettings);
  const std::string expected = x.Dir().File("expected.hpgl");
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(RunCli({"cut", "--input", job, "--output", expected, "--settings", cliSettings}, out, err), 0)
      << err.str();
  // A short job reaches a cutter with a CR after it, as cutters have always received it.
  std::string wanted = ReadWholeFile(expected);
  if (static_cast<std::int64_t>(wanted.size()) < kCommandLimit) wanted += "\r";
  ASSERT_TRUE(
      Eventually([&] { return std::filesystem::exists(received) && ReadWholeFile(received) == wanted; }, 60s))
      << "the simulator received:\n"
      << (std::filesystem::exists(received) ? ReadWholeFile(received).substr(0, 400) : "nothing") << "\n"
      << sim.AllLines() << app.AllLines();
}

}  // namespace
