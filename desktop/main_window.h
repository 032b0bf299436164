#pragma once
// The main window (MainWindow) and job controller: the commands in a top panel,
// the preview area below. It keeps the job processors (sessions) in the order
// they are tried and remembers which one accepted the job (WorkIdx). Preview
// and Cut run on a worker thread with their own stop source; their end comes
// back through the message queue, so the window stays responsive and never
// pumps events. A successful cut closes the window, which ends the program.

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cut_session.h"
#include "app/job_change_guard.h"
#include "app/port_list.h"
#include "desktop/job_messages.h"
#include "desktop/job_thread.h"
#include "desktop/message_queue.h"
#include "desktop/port_traffic.h"
#include "desktop/qt_host.h"
#include "settings/desktop_preferences.h"
#include "settings/stop_token.h"

class AppSettings;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;
class JobFileWatcher;
class PanelChoiceWidget;
class PreviewView;
class ProgressWindow;

inline constexpr const char* kMainCaption = "Trimora Interface for Illustrator";
inline constexpr const char* kVersionLine = "Trimora for Illustrator for Mac Version 1.04 1/24/17";
inline constexpr const char* kUsePreviewFirst = "use preview first";

// What the main window works with; everything is kept by reference.
struct MainFrmParts {
  AppSettings& settings;
  PortListModel& portList;
  // Folder of the material-flow pictures (the program's own folder).
  std::string programDir;
  // The window that shows the progress of a send (may be nullptr).
  ProgressWindow* progress = nullptr;
};

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  explicit MainWindow(MainFrmParts parts, QWidget* parent = nullptr);
  ~MainWindow() override;

  // --- commands (the handlers of the controls) ---------------------------
  void PreviewButtonClick();
  void PrintButtonClick();
  void DumpButtonClick();
  void PropertyButtonClick();
  void DefaultButtonClick();
  void OriginRGClick();
  void LumoOriginButtonClick();
  void CutterOriginButtonClick();
  void DispColorsRGClick();
  void ManualAddButtonClick();
  void PrinterCBChange();
  // Rebuilds PrinterCB from the port list (on the worker thread: the port
  // list may search the networks) and selects the saved port.
  void SetPortOne();
  // Closes the port of the last cut (the cut opens its port itself).
  void CloseMenuClick();

  // --- conveniences beyond the commands above (main_window_job_file.cpp) ---
  // Open...: asks for a vertex file or an SVG drawing and opens it.
  void OpenButtonClick();
  // Shows and watches fileName from now on and previews it. False (and
  // nothing changes) while a job runs.
  bool OpenJobFile(const std::string& fileName);
  // Asks for the file Open... opens; nullopt when the user declines. A file
  // dialog unless replaced (tests).
  std::function<std::optional<std::string>(const std::string& current)> askOpenFileName;

  // --- state the tests and the app read ----------------------------------
  MessageQueue& Queue() { return *queue_; }
  QtHost& Host() { return *host_; }
  PortTraffic& Traffic() { return traffic_; }
  int WorkIdx() const { return workIdx_; }
  // A preview or cut is running, or the material-flow picture is up.
  bool Busy() const;
  // How the last cut ended (nullopt before any).
  std::optional<CutOutcome> LastCutOutcome() const { return lastCut_; }
  // The port name derived from the selected PrinterCB entry.
  const std::string& Port() const { return selection_.port; }
  // How long the material-flow picture stays (2000 ms; tests shorten it).
  void SetFlowDuration(int milliseconds);
  void SetProgressWindow(ProgressWindow* progress) { progress_ = progress; }

  QPushButton* PreviewButton() const { return previewButton_; }
  QPushButton* PrintButton() const { return printButton_; }
  // Beside Cut: which panel of a job taller than the media to cut.
  PanelChoiceWidget* PanelChoice() const { return panelChoice_; }
  QComboBox* PrinterCB() const { return printerCb_; }
  QPushButton* PropertyButton() const { return propertyButton_; }
  QPushButton* DefaultButton() const { return defaultButton_; }
  QPushButton* DumpButton() const { return dumpButton_; }
  QPushButton* LumoOriginButton() const { return lumoOriginButton_; }
  QPushButton* CutterOriginButton() const { return cutterOriginButton_; }
  QPushButton* ManualAddButton() const { return manualAddButton_; }
  QRadioButton* OriginRadio(OriginCorner origin) const;
  QRadioButton* ColorOnRg() const { return colorOnRg_; }
  QRadioButton* ColorBlackRg() const { return colorBlackRg_; }
  QLabel* Label1() const { return label1_; }
  QLabel* Label2() const { return label2_; }
  // The figures of the command text of the last preview or cut; empty while
  // none are known.
  QLabel* StatisticsLabel() const { return statisticsLabel_; }
  PreviewView* Image1() const { return image1_; }
  QLabel* FlowImage() const { return flowImage_; }
  QPushButton* OpenButton() const { return openButton_; }
  // "Keep window open after cut": a successful cut leaves the window open.
  QCheckBox* KeepOpenCB() const { return keepOpenCb_; }
  // What the window did by itself (a new preview of a rewritten job file).
  QLabel* StatusLine() const { return statusLine_; }
  JobFileWatcher& JobFileWatch() const { return *jobFileWatch_; }

 signals:
  // A preview or cut has ended and its results are shown.
  void JobFinished();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildControls();
  // Properties (defaults false) and Default Properties (true).
  void RunPropertiesDialog(bool defaults);
  void FormActivate();
  void FormClose();
  void Timer1Timer();
  // Runs the preview on the worker once the picture has gone.
  void StartPreviewJob();
  void JobStarting();
  // Shows the figures of the job's command text; none clears them.
  void ShowStatistics(const std::optional<JobStatistics>& statistics);
  // Shows the previewed job's panels over the preview and offers them beside Cut.
  void ShowPanels(const PanelLayout& panels);
  void JobEnded();
  // Progress of the running job, as the worker reports it.
  ProgressCallback JobProgress();
  void ShowProgress(const std::string& stage, double fraction);
  void SetCommandsEnabled(bool enabled);
  void FillPrinterCB();
  void SaveSettings();
  void SetOriginRadio(OriginCorner origin);
  OriginCorner CheckedOrigin() const;
  // The text of the selected PrinterCB entry; nullopt when none is.
  std::optional<std::string> SelectedEntry() const;
  // Tells the user what reading the drawing warned about (what is not cut as
  // drawn), once: the same warnings again say nothing new.
  void ShowJobWarnings(const std::vector<std::string>& warnings);
  // Tells the user, once per file, of a file with nothing to draw or with
  // part of a record at its end.
  void ShowFileNotice(const PreviewReport& report);
  // How much of the running send the cutter has acknowledged; none before
  // the send started.
  std::optional<AmountToSend> SendAmount() const;
  // Keyboard shortcuts and tool tips (main_window_tips.cpp).
  void SetShortcutsAndTips();
  // The job file in use: watched, named in the caption (main_window_job_file.cpp).
  void FollowJobFile();
  void JobFileChanged();
  void JobFileRemoved();
  // Before a cut starts: false (and a new preview is on its way) when the
  // job file changed after its preview.
  bool JobFileAsPreviewed();
  // After a cut the job-change guard refused: previews the new job.
  void PreviewChangedJob();
  // Shows text in the status line after the time of day, and logs it.
  void ShowStatus(const std::string& text);
  void KeepOpenCBClick();

  AppSettings& settings_;
  PortListModel& portList_;
  std::string programDir_;
  ProgressWindow* progress_;

  // Declared first: destroyed last, after everything that posts to it.
  std::unique_ptr<MessageQueue> queue_;
  std::unique_ptr<QtHost> host_;
  PortTraffic traffic_;
  PortSelection selection_;
  // Stops a cut of a job file that changed after its preview; wraps the
  // session's reader, so it comes first.
  std::shared_ptr<JobChangeGuard> jobGuard_;
  CutSession session_;
  // The job processors in the order they are tried (one today).
  std::vector<CutSession*> versions_;
  int workIdx_ = -1;
  // What the preview area shows: the last finished preview or cut.
  PreviewGeometry preview_;
  // The panels of the previewed job (none when it fits the media).
  PanelLayout panels_;
  // Stops the running job (Cancel, closing).
  orvex::stop_source jobStop_;
  bool firstTime_ = true;
  bool previewPending_ = false;  // a preview waits for the running job
  bool closeWhenIdle_ = false;   // closing waits for the running job
  bool closed_ = false;
  std::string shownSaveProblem_;  // the last save failure the user was told of
  bool fillingPrinterCB_ = false;
  std::optional<CutOutcome> lastCut_;
  std::vector<std::string> shownWarnings_;
  std::string shownFileNotice_;
  // The bytes of the running send (-1 before it starts) and the fraction the
  // cutter has acknowledged; written by the worker.
  std::atomic<std::int64_t> sendBytes_{-1};
  std::atomic<double> sendFraction_{0};
  int flowDuration_ = 2000;
  QPointer<QWidget> focusBeforeJob_;  // given back the keyboard focus when the job ends
  // The app's own preferences, read from the settings file at the start.
  DesktopPreferences preferences_;
  // The running (or pending) preview was started by a change of the job file.
  bool changedPreview_ = false;

  QPushButton* previewButton_ = nullptr;
  QPushButton* printButton_ = nullptr;
  PanelChoiceWidget* panelChoice_ = nullptr;
  QComboBox* printerCb_ = nullptr;
  QPushButton* propertyButton_ = nullptr;
  QPushButton* defaultButton_ = nullptr;
  QGroupBox* originRg_ = nullptr;
  QRadioButton* ulRg_ = nullptr;
  QRadioButton* llrg_ = nullptr;
  QRadioButton* urrg_ = nullptr;
  QRadioButton* lrrg_ = nullptr;
  QPushButton* lumoOriginButton_ = nullptr;
  QPushButton* cutterOriginButton_ = nullptr;
  QPushButton* dumpButton_ = nullptr;
  QGroupBox* dispColorsRg_ = nullptr;
  QRadioButton* colorOnRg_ = nullptr;
  QRadioButton* colorBlackRg_ = nullptr;
  QLabel* label1_ = nullptr;
  QLabel* label2_ = nullptr;
  QLabel* statisticsLabel_ = nullptr;
  QPushButton* manualAddButton_ = nullptr;
  PreviewView* image1_ = nullptr;
  QLabel* flowImage_ = nullptr;
  QTimer* timer1_ = nullptr;
  QPushButton* openButton_ = nullptr;
  QCheckBox* keepOpenCb_ = nullptr;
  QLabel* statusLine_ = nullptr;
  JobFileWatcher* jobFileWatch_ = nullptr;
  // Declared last: joined first, before the parts its jobs use go away.
  std::unique_ptr<JobThread> jobs_;
};
