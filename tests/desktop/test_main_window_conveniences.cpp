// What a user expects of a desktop program around the main window's
// commands: Open... and a dropped file, the file's name in the caption, the
// watched job file (a rewrite is previewed by itself, and no cut uses a file
// that changed after its preview), shortcuts and tool tips, the choice to
// keep the window after a cut, and a size line that stays whole.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <sstream>

#include "app/job_change_guard.h"
#include "cli/commands.h"
#include "desktop/dialog_test_support.h"
#include "desktop/file_dialogs.h"
#include "desktop/job_file_watch.h"
#include "desktop/preview_view.h"
#include "main_window_fixture.h"
#include "settings/desktop_preferences.h"
#include "support/vertex_job.h"

namespace {

const std::string kSample = std::string(ORVEX_SAMPLES_DIR) + "/sign.vtx";
const std::string kSvgSample = std::string(ORVEX_SAMPLES_DIR) + "/sign.svg";

class MainWindowConveniences : public MainWindowFixture {
 protected:
  std::string WriteJob(const std::string& name, const VertexJob& job) {
    const std::string path = dir_.File(name);
    WriteWholeFile(path, job.Bytes());
    return path;
  }
  // Replaces file whole the way many export scripts do: a new file renamed over it.
  void ReplaceByRename(const std::string& file, const VertexJob& job) {
    const std::string temporary = file + ".new";
    WriteWholeFile(temporary, job.Bytes());
    std::filesystem::rename(temporary, file);
  }
  std::string Status() const { return window_->StatusLine()->text().toStdString(); }
  // What the command-line tool writes for file with the same settings.
  std::string CliCut(const std::string& file) {
    std::ostringstream out;
    std::ostringstream err;
    const std::string output = dir_.File("cli-" + std::to_string(cliRuns_++) + ".hpgl");
    EXPECT_EQ(RunCli({"cut", "--input", file, "--output", output, "--settings", settingsFile_}, out, err), 0)
        << err.str();
    return ReadWholeFile(output);
  }
  void Drop(const QString& file, bool expectAccepted) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(QPoint(100, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &enter);
    EXPECT_EQ(enter.isAccepted(), expectAccepted) << file.toStdString();
    if (!enter.isAccepted()) return;
    QDropEvent drop(QPointF(100, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &drop);
  }
  // The settings section as the file holds it (the record among it).
  std::string SettingsSection() const {
    std::string text = ReadWholeFile(settingsFile_);
    text = text.substr(0, text.find("[desktop]"));
    return text.substr(0, text.find_last_not_of("\r\n") + 1);
  }
  int cliRuns_ = 0;
};

TEST_F(MainWindowConveniences, OpenAndDropShowTheFileInTheCaptionAndPreviewIt) {
  Open(WriteJob("rect.vtx", VertexRectangle(144, 72)));
  EXPECT_EQ(window_->windowTitle(), "Trimora Interface for Illustrator - rect.vtx");

  // Open... asks for the file, then previews it.
  std::vector<std::string> asked;
  window_->askOpenFileName = [&](const std::string& current) {
    asked.push_back(current);
    return std::optional<std::string>(kSvgSample);
  };
  QTest::mouseClick(window_->OpenButton(), Qt::LeftButton);
  WaitIdle();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked.front(), dir_.File("rect.vtx"));
  EXPECT_EQ(window_->windowTitle(), "Trimora Interface for Illustrator - sign.svg");
  EXPECT_EQ(settings_->vertexFileName, kSvgSample);
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(RunCli({"preview", "--input", kSvgSample, "--settings", settingsFile_}, out, err), 0)
      << err.str();
  EXPECT_EQ(Label1() + "\n", out.str().substr(0, out.str().find('\n') + 1)) << "the drawing's own size line";
  SaveScreenshot(*window_, "main_window_open_svg");

  // A declined dialog changes nothing.
  window_->askOpenFileName = [](const std::string&) { return std::optional<std::string>(); };
  QTest::mouseClick(window_->OpenButton(), Qt::LeftButton);
  EXPECT_FALSE(window_->Busy());
  EXPECT_EQ(settings_->vertexFileName, kSvgSample);

  // A file dropped on the window is opened; a folder or several files are not taken.
  Drop(QString::fromStdString(kSample), true);
  WaitIdle();
  EXPECT_EQ(settings_->vertexFileName, kSample);
  EXPECT_EQ(window_->windowTitle(), "Trimora Interface for Illustrator - sign.vtx");
  EXPECT_TRUE(Label1().starts_with("Preview size (")) << Label1();
  Drop(QString::fromStdString(dir_.Path().string()), false);
  EXPECT_EQ(settings_->vertexFileName, kSample);
}

TEST_F(MainWindowConveniences, ARewrittenJobFileIsPreviewedByItselfAndTheCutSendsTheNewJob) {
  StoreSettings({"DMF_ROTATE90=0"}, OlLl);  // widths read as drawn
  const std::string file = WriteJob("job.vtx", VertexRectangle(144, 72));
  Open(file);
  window_->JobFileWatch().SetQuietPeriod(150);
  const std::string first = Label1();
  ASSERT_TRUE(first.starts_with("Preview size (2.11,1.07) inches")) << first;

  // Rewritten in place, as the export script does.
  WriteWholeFile(file, VertexRectangle(288, 72).Bytes());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Label1().starts_with("Preview size (4.11,1.07) inches"); }, 20000))
      << Label1();
  WaitIdle();
  EXPECT_NE(Status().find("\"" + file + "\" changed: the preview shows the new job"), std::string::npos)
      << Status();

  // Replaced by rename: a new file under the old name, watched from then on.
  ReplaceByRename(file, VertexRectangle(72, 72));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Label1().starts_with("Preview size (1.11,1.07) inches"); }, 20000))
      << Label1();
  WriteWholeFile(file, VertexRectangle(144, 144).Bytes());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Label1().starts_with("Preview size (2.11,2.07) inches"); }, 20000))
      << Label1();
  WaitIdle();
  EXPECT_TRUE(messages_.empty()) << messages_.front();

  // The cut sends what the preview shows.
  SelectPort("File Output");
  saveAnswer_ = dir_.File("cut.hpgl");
  QTest::mouseClick(window_->PrintButton(), Qt::LeftButton);
  WaitIdle();
  ASSERT_EQ(window_->LastCutOutcome(), CutOutcome::Delivered);
  EXPECT_EQ(ReadWholeFile(*saveAnswer_), CliCut(file));
}

TEST_F(MainWindowConveniences, ACutOfAFileThatChangedAfterItsPreviewIsRefusedAndTheNewJobPreviewed) {
  StoreSettings({"DMF_ROTATE90=0"}, OlLl);  // widths read as drawn
  const std::string file = WriteJob("job.vtx", VertexRectangle(144, 72));
  Open(file);
  SelectPort("File Output");
  saveAnswer_ = dir_.File("cut.hpgl");

  // Still being written: the watch has not seen it settle.
  window_->JobFileWatch().SetQuietPeriod(60000);
  WriteWholeFile(file, VertexRectangle(288, 72).Bytes());
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->JobFileWatch().Settling(); }, 10000));
  QTest::mouseClick(window_->PrintButton(), Qt::LeftButton);
  WaitIdle();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_.back(), JobChangedMessage(file));
  EXPECT_FALSE(std::filesystem::exists(*saveAnswer_)) << "nothing was cut";
  EXPECT_TRUE(window_->isVisible());

  // Changed between the check and the cut's read (no watch saw it): the cut
  // compares what it reads with what the preview read.
  window_->JobFileWatch().SetQuietPeriod(150);
  window_->PreviewButton()->click();
  WaitIdle();
  ASSERT_TRUE(Label1().starts_with("Preview size (4.11,1.07) inches")) << Label1();
  window_->JobFileWatch().blockSignals(true);
  WriteWholeFile(file, VertexRectangle(72, 72).Bytes());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->JobFileWatch().Settling(); }, 10000));
  window_->JobFileWatch().MarkPreviewed();  // as if the watch had missed the rewrite
  messages_.clear();
  QTest::mouseClick(window_->PrintButton(), Qt::LeftButton);
  WaitIdle();
  EXPECT_EQ(window_->LastCutOutcome(), CutOutcome::Failed);
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.front(), "cut exception occurred " + JobChangedMessage(file));
  EXPECT_FALSE(std::filesystem::exists(*saveAnswer_)) << "nothing was cut";
  // ... and previews the file as it now is.
  EXPECT_TRUE(Label1().starts_with("Preview size (1.11,1.07) inches")) << Label1();
  EXPECT_NE(Status().find("the preview shows the new job"), std::string::npos) << Status();
  window_->JobFileWatch().blockSignals(false);

  // Now previewed, it is cut.
  messages_.clear();
  QTest::mouseClick(window_->PrintButton(), Qt::LeftButton);
  WaitIdle();
  EXPECT_EQ(window_->LastCutOutcome(), CutOutcome::Delivered);
  EXPECT_EQ(ReadWholeFile(*saveAnswer_), CliCut(file));
}

TEST_F(MainWindowConveniences, KeepWindowOpenAfterCutIsOffByDefaultAndStoredBesideTheRecord) {
  Open(kSample);
  ASSERT_FALSE(window_->KeepOpenCB()->isChecked());
  const std::string record = SettingsSection();
  QTest::mouseClick(window_->KeepOpenCB(), Qt::LeftButton);
  ASSERT_TRUE(window_->KeepOpenCB()->isChecked());
  EXPECT_TRUE(LoadDesktopPreferences(settingsFile_).keepWindowAfterCut);
  EXPECT_EQ(SettingsSection(), record) << "the record and the other settings are not touched";

  // Two jobs in a row, the window staying open.
  SelectPort("File Output");
  for (const char* name : {"first.hpgl", "second.hpgl"}) {
    saveAnswer_ = dir_.File(name);
    QTest::mouseClick(window_->PrintButton(), Qt::LeftButton);
    WaitIdle();
    ASSERT_EQ(window_->LastCutOutcome(), CutOutcome::Delivered) << name;
    EXPECT_TRUE(window_->isVisible()) << name;
    EXPECT_NE(Status().find("The cut went to File Output"), std::string::npos) << Status();
    EXPECT_EQ(ReadWholeFile(*saveAnswer_), CliCut(kSample));
  }

  // Remembered by the next start; unchecked, a cut ends the program again.
  Open(kSample);
  ASSERT_TRUE(window_->KeepOpenCB()->isChecked());
  QTest::mouseClick(window_->KeepOpenCB(), Qt::LeftButton);
  EXPECT_FALSE(LoadDesktopPreferences(settingsFile_).keepWindowAfterCut);
  SelectPort("File Output");
  saveAnswer_ = dir_.File("last.hpgl");
  QTest::mouseClick(window_->PrintButton(), Qt::LeftButton);
  WaitIdle();
  EXPECT_EQ(window_->LastCutOutcome(), CutOutcome::Delivered);
  EXPECT_FALSE(window_->isVisible());
}

TEST_F(MainWindowConveniences, EveryControlHasATipAndTheCommandsTheirShortcuts) {
  Open(kSample);
  for (QWidget* w : window_->findChildren<QWidget*>()) {
    const bool control =
        qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QGroupBox*>(w);
    if (control && w->window() == window_.get()) {
      EXPECT_FALSE(w->toolTip().isEmpty()) << w->objectName().toStdString();
    }
  }
  struct Command {
    QPushButton* button;
    QKeySequence keys;
  };
  const Command commands[] = {
      {window_->OpenButton(), QKeySequence(Qt::CTRL | Qt::Key_O)},
      {window_->PreviewButton(), QKeySequence(Qt::Key_F5)},
      {window_->PrintButton(), QKeySequence(Qt::CTRL | Qt::Key_P)},
      {window_->PropertyButton(), QKeySequence(Qt::ALT | Qt::Key_Return)},
  };
  for (const Command& c : commands) {
    SCOPED_TRACE(c.button->objectName().toStdString());
    EXPECT_EQ(c.button->shortcut(), c.keys);
    EXPECT_TRUE(c.button->toolTip().contains(c.keys.toString(QKeySequence::NativeText)))
        << c.button->toolTip().toStdString();
  }
  EXPECT_TRUE(window_->Image1()->toolTip().contains("Ctrl+Q")) << window_->Image1()->toolTip().toStdString();

  // The keys work as a user presses them.
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  int asked = 0;
  window_->askOpenFileName = [&](const std::string&) {
    ++asked;
    return std::optional<std::string>();
  };
  // A button's shortcut clicks it as the mouse does, a moment later.
  QTest::keyClick(window_->windowHandle(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return asked == 1; }, 5000)) << "Ctrl+O opens";
  // A preview may end before a look at Busy() could see it run: its size
  // line coming back shows that it ran.
  window_->Label1()->clear();
  QTest::keyClick(window_->windowHandle(), Qt::Key_F5);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Label1().starts_with("Preview size ("); }, 10000))
      << "F5 previews";
  WaitIdle();
  QTest::keyClick(window_->windowHandle(), Qt::Key_P, Qt::ControlModifier);  // no port selected
  EXPECT_TRUE(QTest::qWaitFor([&] { return !messages_.empty(); }, 5000)) << "Ctrl+P cuts";
  WaitIdle();
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back(), kSelectPortMessage);
  // The properties dialog runs its own loop: it is closed from a timer.
  bool propertiesShown = false;
  QTimer closer;
  closer.setInterval(20);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (QWidget* dialog = QApplication::activeModalWidget()) {
      propertiesShown = dialog->windowTitle() == "Cutter Properties";
      dialog->close();
    }
  });
  closer.start();
  QTest::keyClick(window_->windowHandle(), Qt::Key_Return, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return propertiesShown; }, 10000)) << "Alt+Return shows the properties";
  closer.stop();
  WaitIdle();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  QTest::keyClick(window_->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(window_->isVisible()) << "Ctrl+Q quits";
}

TEST_F(MainWindowConveniences, TheSizeLineStaysWholeInTheNarrowestWindow) {
  // A large job: the longest size line the window has to show.
  VertexJob job;
  job.MoveTo(0, 0).LineTo(123456, 0).LineTo(123456, 65432).LineTo(0, 65432).LineTo(0, 0);
  for (int i = 0; i < 2000; ++i) job.LineTo(i % 2 ? 0 : 10, i);
  Open(WriteJob("large.vtx", job));
  window_->resize(1, window_->height());
  QCoreApplication::processEvents();
  QLabel* label = window_->Label1();
  const QString text = label->text();
  ASSERT_TRUE(text.startsWith("Preview size (908.89,1714.74) inches")) << text.toStdString();
  EXPECT_TRUE(window_->rect().contains(QRect(label->mapTo(window_.get(), QPoint(0, 0)), label->size())));
  const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->contentsRect().width(), 10000),
                                                         Qt::TextWordWrap, text);
  EXPECT_LE(needed.width(), label->contentsRect().width()) << text.toStdString();
  EXPECT_LE(needed.height(), label->contentsRect().height()) << text.toStdString();
  SaveScreenshot(*window_, "main_window_narrow");
}

TEST(DesktopLook, EveryWindowHasTheProgramsIconAndTheDialogsOfferTheirFileTypesFirst) {
  EXPECT_FALSE(QApplication::windowIcon().pixmap(32, 32).isNull());

  const std::unique_ptr<QFileDialog> save = MakeCommandFileDialog(nullptr, "FileOutput.txt");
  const QStringList saveFilters = save->nameFilters();
  ASSERT_GE(saveFilters.size(), 2);
  EXPECT_TRUE(saveFilters.front().contains("*.txt") && saveFilters.front().contains("*.plt"))
      << saveFilters.front().toStdString();
  EXPECT_EQ(saveFilters.back(), "All Files (*)");
  EXPECT_EQ(save->selectedNameFilter(), saveFilters.front());
  EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);

  const std::unique_ptr<QFileDialog> open = MakeJobFileDialog(nullptr, kSample);
  const QStringList openFilters = open->nameFilters();
  EXPECT_TRUE(openFilters.front().contains("*.svg") && openFilters.front().contains("*.tmp"))
      << openFilters.front().toStdString();
  EXPECT_EQ(openFilters.back(), "All Files (*)");
  EXPECT_EQ(open->fileMode(), QFileDialog::ExistingFile);
  EXPECT_EQ(std::filesystem::path(open->directory().absolutePath().toStdString()),
            std::filesystem::path(ORVEX_SAMPLES_DIR));
}

}  // namespace
