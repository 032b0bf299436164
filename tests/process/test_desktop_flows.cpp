// The desktop program as a user meets it: the real OrvexPrintMac process on
// a private X server, driven with keys, cutting to the cutter simulator on
// loopback. Checks what a user would see: windows on screen, the exit code,
// the bytes the cutter received, the settings file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "comm/sim_process.h"
#include "support/desktop_process.h"
#include "support/temp_dir.h"
#include "support/vertex_job.h"

namespace {

const std::string kSample = std::string(ORVEX_SAMPLES_DIR) + "/sign.vtx";
// Logged at the end of every preview the main window shows.
const char* const kPreviewShown = "TMainFrm.PreviewButtonClick end";

// From the first command button (Preview, which has the focus when the
// window opens) to the others along the tab order.
const std::vector<std::string> kPressCut{"Tab", "space"};
const std::vector<std::string> kPressProperties{"Tab", "Tab", "space"};
const std::vector<std::string> kPressDefaultProperties{"Tab", "Tab", "Tab", "space"};

std::string RunCli(const std::vector<std::string>& args) {
  SimProcess cli(args, ORVEX_CLI_PATH);
  const std::optional<int> status = cli.WaitExit(kProcessWait);
  return status ? std::to_string(*status) + "\n" + cli.AllLines() : "did not end";
}

class DesktopFlows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (x_.Display().empty()) GTEST_SKIP() << "no X server for the desktop program: " << x_.Problem();
    sim_ = std::make_unique<SimProcess>(
        std::vector<std::string>{"--port", "0", "--no-udp", "--output", dir_.File("received.hpgl")});
    ASSERT_TRUE(sim_->WaitListening()) << sim_->AllLines();
    port_ = "lan127.0.0.1:" + std::to_string(sim_->TcpPort());
    settingsFile_ = dir_.File("settings.ini");
    WriteWholeFile(settingsFile_, "[settings]\nPrinterName=" + port_ + "\nManual Ports=" + port_ + "\n");
  }

  // Starts the program on file and waits until its first preview is shown.
  void Start(const std::string& file) {
    app_ = std::make_unique<DesktopProcess>(
        x_, dir_.Path().string(),
        std::vector<std::string>{"--settings", settingsFile_, "--no-discovery", file});
    main_ = app_->WaitWindow(kMainWindowTitle);
    ASSERT_FALSE(main_.empty()) << app_->Output();
    ASSERT_TRUE(app_->WaitLog(kPreviewShown)) << app_->Log();
  }

  // A cutter that takes half a second for each block.
  void SlowCutter() {
    sim_ = std::make_unique<SimProcess>(
        std::vector<std::string>{"--port", "0", "--no-udp", "--ack-delay", "500"});
    ASSERT_TRUE(sim_->WaitListening()) << sim_->AllLines();
    port_ = "lan127.0.0.1:" + std::to_string(sim_->TcpPort());
    WriteWholeFile(settingsFile_, "[settings]\nPrinterName=" + port_ + "\nManual Ports=" + port_ + "\n");
  }

  // A zigzag of many blocks: the send is still going when the test acts.
  std::string LongJob() {
    VertexJob job;
    job.MoveTo(0, 0);
    for (int i = 1; i <= 20000; ++i) job.LineTo(i * 0.05, (i % 2) * 300.0);
    const std::string file = dir_.File("long.vtx");
    WriteWholeFile(file, job.Bytes());
    return file;
  }

  bool SimConnected() const { return sim_->CountLines("connect") > 0; }

  XServer x_;
  TempDir dir_;
  std::unique_ptr<SimProcess> sim_;
  std::string port_;
  std::string settingsFile_;
  std::unique_ptr<DesktopProcess> app_;
  std::string main_;
};

TEST_F(DesktopFlows, ACutSendsWhatTheCommandLineWritesAndEndsTheProgram) {
  // The command line's text for the same file and settings (its own copy:
  // the cut must not need the app's file).
  const std::string cliSettings = dir_.File("cli.ini");
  WriteWholeFile(cliSettings, ReadWholeFile(settingsFile_));
  const std::string expected = dir_.File("expected.hpgl");
  ASSERT_EQ(RunCli({"cut", "--input", kSample, "--settings", cliSettings, "--output", expected}).substr(0, 2),
            "0\n");

  Start(kSample);
  app_->Keys(main_, kPressCut);
  ASSERT_TRUE(sim_->WaitForLine("disconnect", kProcessWait)) << sim_->AllLines() << app_->Log();
  const auto sent = std::chrono::steady_clock::now();
  const std::optional<int> status = app_->WaitExit(Ms(20000));
  ASSERT_TRUE(status) << "still running; windows on screen: " << app_->WindowTitles();
  EXPECT_EQ(*status, 0) << app_->Output();
  // A second is the aim; a loaded machine gets more.
  EXPECT_LT(std::chrono::steady_clock::now() - sent, Ms(10000));
  EXPECT_EQ(ReadWholeFile(dir_.File("received.hpgl")), ReadWholeFile(expected));
  EXPECT_NE(ReadWholeFile(settingsFile_).find("PrinterName=" + port_), std::string::npos);
}

TEST_F(DesktopFlows, ACutterThatRefusesTheConnectionIsNamedWithTheReason) {
  // A port nothing listens on any more.
  sim_.reset();
  Start(kSample);
  app_->Keys(main_, kPressCut);
  const std::string message = app_->WaitWindow(kMessageTitle);
  ASSERT_FALSE(message.empty()) << app_->WindowTitles() << app_->Log();
  EXPECT_TRUE(app_->WaitLog("unable to open port to send data to cutter: ")) << app_->Log();
  EXPECT_NE(app_->Log().find(port_.substr(3) + ": Connection refused"), std::string::npos) << app_->Log();
  EXPECT_TRUE(app_->Windows(kProgressTitle).empty()) << app_->WindowTitles();
  app_->Keys(message, {"Return"});
  EXPECT_FALSE(app_->WaitExit(Ms(2000)));
  EXPECT_EQ(app_->Windows(kMainWindowTitle).size(), 1u) << app_->WindowTitles();
}

// Files a user may end up with that hold nothing to cut, or less than all.
struct BadFile {
  const char* name;
  const char* fileName;
  std::string content;
  const char* logged;  // what the message (and so the log) says
};

std::string SignHead(std::size_t bytes) {
  return ReadWholeFile(kSample).substr(0, bytes);
}

void PrintTo(const BadFile& file, std::ostream* out) {
  *out << file.name;
}

class DesktopBadFiles : public DesktopFlows, public ::testing::WithParamInterface<BadFile> {};

TEST_P(DesktopBadFiles, AMessageSaysWhatIsWrongAndNothingIsCut) {
  const BadFile& bad = GetParam();
  const std::string file = dir_.File(bad.fileName);
  WriteWholeFile(file, bad.content);
  Start(file);
  const std::string message = app_->WaitWindow(kMessageTitle);
  ASSERT_FALSE(message.empty()) << "no message; windows: " << app_->WindowTitles() << "\n" << app_->Log();
  EXPECT_TRUE(app_->WaitLog(bad.logged)) << app_->Log();
  EXPECT_TRUE(app_->WaitLog("\"" + file + "\"")) << "the message names the file\n" << app_->Log();
  app_->Keys(message, {"Return"});
  ASSERT_TRUE(app_->WaitNoWindow(kMessageTitle)) << app_->WindowTitles();

  EXPECT_FALSE(SimConnected()) << "nothing is cut before the user asks";
  if (bad.content.size() >= 96) return;  // whole records are there to cut

  // A Cut of a file with nothing to draw sends nothing and keeps the window open.
  app_->Keys(main_, kPressCut);
  const std::string nothing = app_->WaitWindow(kMessageTitle);
  ASSERT_FALSE(nothing.empty()) << app_->WindowTitles() << app_->Log();
  EXPECT_TRUE(app_->WaitLog("nothing to cut: the file holds no drawing")) << app_->Log();
  app_->Keys(nothing, {"Return"});
  EXPECT_FALSE(app_->WaitExit(Ms(2000))) << "the cut of nothing ended the program";
  EXPECT_EQ(app_->Windows(kMainWindowTitle).size(), 1u) << app_->WindowTitles();
  EXPECT_FALSE(SimConnected()) << sim_->AllLines();
}

INSTANTIATE_TEST_SUITE_P(
    Files, DesktopBadFiles,
    ::testing::Values(
        BadFile{"Damaged", "damaged.vtx", SignHead(700), "ends with 28 bytes after its last whole record"},
        BadFile{"Empty", "empty.vtx", "", "the file holds no drawing"},
        BadFile{"TextNamedSvg", "notes.svg", "just some notes\n", "the file holds no drawing"},
        BadFile{
            "XhtmlPage", "page.svg",
            "<?xml version=\"1.0\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>hi</body></html>\n",
            "the file holds no drawing"}),
    [](const ::testing::TestParamInfo<BadFile>& row) { return std::string(row.param.name); });

TEST_F(DesktopFlows, CancelInDefaultPropertiesKeepsTheUsersSettings) {
  ASSERT_EQ(RunCli({"settings", "--settings", settingsFile_, "set", "dmCopies=3"}).substr(0, 2), "0\n");
  Start(kSample);
  app_->Keys(main_, kPressDefaultProperties);
  const std::string dialog = app_->WaitWindow(kPropertiesTitle);
  ASSERT_FALSE(dialog.empty()) << app_->WindowTitles();
  app_->Keys(dialog, {"Escape"});
  ASSERT_TRUE(app_->WaitNoWindow(kPropertiesTitle)) << app_->WindowTitles();
  ASSERT_TRUE(app_->WaitLog(kPreviewShown, 2)) << app_->Log();
  // The focus is back on "Default Properties"; the next button is "Lumo
  // Origin", which saves the settings.
  app_->Keys(main_, {"Tab", "space"});
  ASSERT_TRUE(app_->WaitLog(kPreviewShown, 3)) << app_->Log();
  const std::string shown = RunCli({"settings", "--settings", settingsFile_, "show"});
  EXPECT_NE(shown.find("dmCopies = 3"), std::string::npos) << shown;
}

TEST_F(DesktopFlows, CancelInTheProgressWindowStopsTheSendAndKeepsTheProgramOpen) {
  // Long enough that the send is still going when Cancel comes; the cutter
  // is slow to acknowledge.
  SlowCutter();
  Start(LongJob());
  const std::string before = ReadWholeFile(settingsFile_);

  app_->Keys(main_, kPressCut);
  const std::string progress = app_->WaitWindow(kProgressTitle);
  ASSERT_FALSE(progress.empty()) << app_->WindowTitles();
  ASSERT_TRUE(sim_->WaitForLine("block 1", kProcessWait)) << sim_->AllLines();
  app_->Keys(progress, {"space"});  // Cancel has the focus: the window's only button
  const std::string message = app_->WaitWindow(kMessageTitle);
  ASSERT_FALSE(message.empty()) << app_->WindowTitles() << app_->Log();
  EXPECT_TRUE(app_->WaitLog("the cutter acknowledged")) << app_->Log();
  EXPECT_TRUE(app_->Windows(kProgressTitle).empty()) << "the progress window goes when the send ends";
  app_->Keys(message, {"Return"});
  EXPECT_FALSE(app_->WaitExit(Ms(2000)));
  EXPECT_EQ(app_->Windows(kMainWindowTitle).size(), 1u) << app_->WindowTitles();
  EXPECT_EQ(ReadWholeFile(settingsFile_), before);
}

TEST_F(DesktopFlows, ClosingDuringASendAsksAndStopsOnYes) {
  SlowCutter();
  Start(LongJob());

  app_->Keys(main_, kPressCut);
  ASSERT_TRUE(sim_->WaitForLine("block 1", kProcessWait)) << sim_->AllLines();
  app_->Close(main_);
  const std::string question = app_->WaitWindow(kMessageTitle);
  ASSERT_FALSE(question.empty()) << "no question; windows: " << app_->WindowTitles() << app_->Output()
                                 << app_->Log();
  EXPECT_TRUE(app_->WaitLog("Stop the send and quit?")) << app_->Log();
  EXPECT_FALSE(app_->WaitExit(Ms(1000))) << "ended before the answer";
  app_->Keys(question, {"Return"});  // Yes is the default answer
  const std::optional<int> status = app_->WaitExit(Ms(20000));
  ASSERT_TRUE(status) << "still running; windows: " << app_->WindowTitles();
  EXPECT_TRUE(sim_->WaitForLine("disconnect", kProcessWait)) << sim_->AllLines();
}

}  // namespace
