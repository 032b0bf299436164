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
  TSimProcess cli(args, ORVEX_CLI_PATH);
  const std::optional<int> status = cli.WaitExit(kProcessWait);
  return status ? std::to_string(*status) + "\n" + cli.AllLines() : "did not end";
}

class DesktopFlows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (x.Display().empty()) GTEST_SKIP() << "no X server for the desktop program: " << x.Problem();
    sim = std::make_unique<TSimProcess>(
        std::vector<std::string>{"--port", "0", "--no-udp", "--output", dir.file("received.hpgl")});
    ASSERT_TRUE(sim->WaitListening()) << sim->AllLines();
    port = "lan127.0.0.1:" + std::to_string(sim->TcpPort());
    settingsFile = dir.file("settings.ini");
    WriteWholeFile(settingsFile, "[settings]\nPrinterName=" + port + "\nManual Ports=" + port + "\n");
  }

  // Starts the program on file and waits until its first preview is shown.
  void Start(const std::string& file) {
    app = std::make_unique<TDesktopProcess>(
        x, dir.path().string(), std::vector<std::string>{"--settings", settingsFile, "--no-discovery", file});
    main = app->WaitWindow(kMainWindowTitle);
    ASSERT_FALSE(main.empty()) << app->Output();
    ASSERT_TRUE(app->WaitLog(kPreviewShown)) << app->Log();
  }

  // A cutter that takes half a second for each block.
  void SlowCutter() {
    sim = std::make_unique<TSimProcess>(
        std::vector<std::string>{"--port", "0", "--no-udp", "--ack-delay", "500"});
    ASSERT_TRUE(sim->WaitListening()) << sim->AllLines();
    port = "lan127.0.0.1:" + std::to_string(sim->TcpPort());
    WriteWholeFile(settingsFile, "[settings]\nPrinterName=" + port + "\nManual Ports=" + port + "\n");
  }

  // A zigzag of many blocks: the send is still going when the test acts.
  std::string LongJob() {
    TVertexJob job;
    job.MoveTo(0, 0);
    for (int i = 1; i <= 20000; ++i) job.LineTo(i * 0.05, (i % 2) * 300.0);
    const std::string file = dir.file("long.vtx");
    WriteWholeFile(file, job.Bytes());
    return file;
  }

  bool SimConnected() const { return sim->CountLines("connect") > 0; }

  TXServer x;
  TTempDir dir;
  std::unique_ptr<TSimProcess> sim;
  std::string port;
  std::string settingsFile;
  std::unique_ptr<TDesktopProcess> app;
  std::string main;
};

TEST_F(DesktopFlows, ACutSendsWhatTheCommandLineWritesAndEndsTheProgram) {
  // The command line's text for the same file and settings (its own copy:
  // the cut must not need the app's file).
  const std::string cliSettings = dir.file("cli.ini");
  WriteWholeFile(cliSettings, ReadWholeFile(settingsFile));
  const std::string expected = dir.file("expected.hpgl");
  ASSERT_EQ(RunCli({"cut", "--input", kSample, "--settings", cliSettings, "--output", expected}).substr(0, 2),
            "0\n");

  Start(kSample);
  app->Keys(main, kPressCut);
  ASSERT_TRUE(sim->WaitForLine("disconnect", kProcessWait)) << sim->AllLines() << app->Log();
  const auto sent = std::chrono::steady_clock::now();
  const std::optional<int> status = app->WaitExit(TMs(20000));
  ASSERT_TRUE(status) << "still running; windows on screen: " << app->WindowTitles();
  EXPECT_EQ(*status, 0) << app->Output();
  // A second is the aim; a loaded machine gets more.
  EXPECT_LT(std::chrono::steady_clock::now() - sent, TMs(10000));
  EXPECT_EQ(ReadWholeFile(dir.file("received.hpgl")), ReadWholeFile(expected));
  EXPECT_NE(ReadWholeFile(settingsFile).find("PrinterName=" + port), std::string::npos);
}

TEST_F(DesktopFlows, ACutterThatRefusesTheConnectionIsNamedWithTheReason) {
  // A port nothing listens on any more.
  sim.reset();
  Start(kSample);
  app->Keys(main, kPressCut);
  const std::string message = app->WaitWindow(kMessageTitle);
  ASSERT_FALSE(message.empty()) << app->WindowTitles() << app->Log();
  EXPECT_TRUE(app->WaitLog("unable to open port to send data to cutter: ")) << app->Log();
  EXPECT_NE(app->Log().find(port.substr(3) + ": Connection refused"), std::string::npos) << app->Log();
  EXPECT_TRUE(app->Windows(kProgressTitle).empty()) << app->WindowTitles();
  app->Keys(message, {"Return"});
  EXPECT_FALSE(app->WaitExit(TMs(2000)));
  EXPECT_EQ(app->Windows(kMainWindowTitle).size(), 1u) << app->WindowTitles();
}

// Files a user may end up with that hold nothing to cut, or less than all.
struct TBadFile {
  const char* name;
  const char* fileName;
  std::string content;
  const char* logged;  // what the message (and so the log) says
};

std::string SignHead(std::size_t bytes) {
  return ReadWholeFile(kSample).substr(0, bytes);
}

void PrintTo(const TBadFile& file, std::ostream* out) {
  *out << file.name;
}

class DesktopBadFiles : public DesktopFlows, public ::testing::WithParamInterface<TBadFile> {};

TEST_P(DesktopBadFiles, AMessageSaysWhatIsWrongAndNothingIsCut) {
  const TBadFile& bad = GetParam();
  const std::string file = dir.file(bad.fileName);
  WriteWholeFile(file, bad.content);
  Start(file);
  const std::string message = app->WaitWindow(kMessageTitle);
  ASSERT_FALSE(message.empty()) << "no message; windows: " << app->WindowTitles() << "\n" << app->Log();
  EXPECT_TRUE(app->WaitLog(bad.logged)) << app->Log();
  EXPECT_TRUE(app->WaitLog("\"" + file + "\"")) << "the message names the file\n" << app->Log();
  app->Keys(message, {"Return"});
  ASSERT_TRUE(app->WaitNoWindow(kMessageTitle)) << app->WindowTitles();

  EXPECT_FALSE(SimConnected()) << "nothing is cut before the user asks";
  if (bad.content.size() >= 96) return;  // whole records are there to cut

  // A Cut of a file with nothing to draw sends nothing and keeps the window open.
  app->Keys(main, kPressCut);
  const std::string nothing = app->WaitWindow(kMessageTitle);
  ASSERT_FALSE(nothing.empty()) << app->WindowTitles() << app->Log();
  EXPECT_TRUE(app->WaitLog("nothing to cut: the file holds no drawing")) << app->Log();
  app->Keys(nothing, {"Return"});
  EXPECT_FALSE(app->WaitExit(TMs(2000))) << "the cut of nothing ended the program";
  EXPECT_EQ(app->Windows(kMainWindowTitle).size(), 1u) << app->WindowTitles();
  EXPECT_FALSE(SimConnected()) << sim->AllLines();
}

INSTANTIATE_TEST_SUITE_P(
    Files, DesktopBadFiles,
    ::testing::Values(
        TBadFile{"Damaged", "damaged.vtx", SignHead(700), "ends with 28 bytes after its last whole record"},
        TBadFile{"Empty", "empty.vtx", "", "the file holds no drawing"},
        TBadFile{"TextNamedSvg", "notes.svg", "just some notes\n", "the file holds no drawing"},
        TBadFile{
            "XhtmlPage", "page.svg",
            "<?xml version=\"1.0\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>hi</body></html>\n",
            "the file holds no drawing"}),
    [](const ::testing::TestParamInfo<TBadFile>& row) { return std::string(row.param.name); });

TEST_F(DesktopFlows, CancelInDefaultPropertiesKeepsTheUsersSettings) {
  ASSERT_EQ(RunCli({"settings", "--settings", settingsFile, "set", "dmCopies=3"}).substr(0, 2), "0\n");
  Start(kSample);
  app->Keys(main, kPressDefaultProperties);
  const std::string dialog = app->WaitWindow(kPropertiesTitle);
  ASSERT_FALSE(dialog.empty()) << app->WindowTitles();
  app->Keys(dialog, {"Escape"});
  ASSERT_TRUE(app->WaitNoWindow(kPropertiesTitle)) << app->WindowTitles();
  ASSERT_TRUE(app->WaitLog(kPreviewShown, 2)) << app->Log();
  // The focus is back on "Default Properties"; the next button is "Lumo
  // Origin", which saves the settings.
  app->Keys(main, {"Tab", "space"});
  ASSERT_TRUE(app->WaitLog(kPreviewShown, 3)) << app->Log();
  const std::string shown = RunCli({"settings", "--settings", settingsFile, "show"});
  EXPECT_NE(shown.find("dmCopies = 3"), std::string::npos) << shown;
}

TEST_F(DesktopFlows, CancelInTheProgressWindowStopsTheSendAndKeepsTheProgramOpen) {
  // Long enough that the send is still going when Cancel comes; the cutter
  // is slow to acknowledge.
  SlowCutter();
  Start(LongJob());
  const std::string before = ReadWholeFile(settingsFile);

  app->Keys(main, kPressCut);
  const std::string progress = app->WaitWindow(kProgressTitle);
  ASSERT_FALSE(progress.empty()) << app->WindowTitles();
  ASSERT_TRUE(sim->WaitForLine("block 1", kProcessWait)) << sim->AllLines();
  app->Keys(progress, {"space"});  // Cancel has the focus: the window's only button
  const std::string message = app->WaitWindow(kMessageTitle);
  ASSERT_FALSE(message.empty()) << app->WindowTitles() << app->Log();
  EXPECT_TRUE(app->WaitLog("the cutter acknowledged")) << app->Log();
  EXPECT_TRUE(app->Windows(kProgressTitle).empty()) << "the progress window goes when the send ends";
  app->Keys(message, {"Return"});
  EXPECT_FALSE(app->WaitExit(TMs(2000)));
  EXPECT_EQ(app->Windows(kMainWindowTitle).size(), 1u) << app->WindowTitles();
  EXPECT_EQ(ReadWholeFile(settingsFile), before);
}

TEST_F(DesktopFlows, ClosingDuringASendAsksAndStopsOnYes) {
  SlowCutter();
  Start(LongJob());

  app->Keys(main, kPressCut);
  ASSERT_TRUE(sim->WaitForLine("block 1", kProcessWait)) << sim->AllLines();
  app->Close(main);
  const std::string question = app->WaitWindow(kMessageTitle);
  ASSERT_FALSE(question.empty()) << "no question; windows: " << app->WindowTitles() << app->Output()
                                 << app->Log();
  EXPECT_TRUE(app->WaitLog("Stop the send and quit?")) << app->Log();
  EXPECT_FALSE(app->WaitExit(TMs(1000))) << "ended before the answer";
  app->Keys(question, {"Return"});  // Yes is the default answer
  const std::optional<int> status = app->WaitExit(TMs(20000));
  ASSERT_TRUE(status) << "still running; windows: " << app->WindowTitles();
  EXPECT_TRUE(sim->WaitForLine("disconnect", kProcessWait)) << sim->AllLines();
}

}  // namespace
