#pragma once
// The main window (TMainFrm) and job controller: the commands in a top panel,
// the preview area below. It keeps the job processors (sessions) in the order
// they are tried and remembers which one accepted the job (workidx). Preview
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
class TJobFileWatch;
class TPanelChoice;
class TPreviewView;
class TProgressFrm;

inline constexpr const char* kMainCaption = "Trimora Interface for Illustrator";
inline constexpr const char* kVersionLine = "Trimora for Illustrator for Mac Version 1.04 1/24/17";
inline constexpr const char* kUsePreviewFirst = "use preview first";

// What the main window works with; everything is kept by reference.
struct TMainFrmParts {
  AppSettings& settings;
  TPortList& portList;
  // Folder of the material-flow pictures (the program's own folder).
  std::string programDir;
  // The window that shows the progress of a send (may be nullptr).
  TProgressFrm* progress = nullptr;
};

class TMainFrm : public QWidget {
  Q_OBJECT
 public:
  explicit TMainFrm(TMainFrmParts parts, QWidget* parent = nullptr);
  ~TMainFrm() override;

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
  std::function<std::optional<std::string>(const std::string& current)> AskOpenFileName;

  // --- state the tests and the app read ----------------------------------
  TMessageQueue& Queue() { return *FQueue; }
  TQtHost& Host() { return *FHost; }
  TPortTraffic& Traffic() { return FTraffic; }
  int workidx() const { return FWorkIdx; }
  // A preview or cut is running, or the material-flow picture is up.
  bool Busy() const;
  // How the last cut ended (nullopt before any).
  std::optional<CutOutcome> LastCutOutcome() const { return FLastCut; }
  // The port name derived from the selected PrinterCB entry.
  const std::string& port() const { return FSelection.port; }
  // How long the material-flow picture stays (2000 ms; tests shorten it).
  void SetFlowDuration(int milliseconds);
  void SetProgressWindow(TProgressFrm* progress) { FProgress = progress; }

  QPushButton* PreviewButton() const { return PreviewButton_; }
  QPushButton* PrintButton() const { return PrintButton_; }
  // Beside Cut: which panel of a job taller than the media to cut.
  TPanelChoice* PanelChoice() const { return PanelChoice_; }
  QComboBox* PrinterCB() const { return PrinterCB_; }
  QPushButton* PropertyButton() const { return PropertyButton_; }
  QPushButton* DefaultButton() const { return DefaultButton_; }
  QPushButton* DumpButton() const { return DumpButton_; }
  QPushButton* LumoOriginButton() const { return LumoOriginButton_; }
  QPushButton* CutterOriginButton() const { return CutterOriginButton_; }
  QPushButton* ManualAddButton() const { return ManualAddButton_; }
  QRadioButton* OriginRadio(TOriginLocation origin) const;
  QRadioButton* ColorOnRg() const { return ColorOnRg_; }
  QRadioButton* ColorBlackRg() const { return ColorBlackRg_; }
  QLabel* Label1() const { return Label1_; }
  QLabel* Label2() const { return Label2_; }
  // The figures of the command text of the last preview or cut; empty while
  // none are known.
  QLabel* StatisticsLabel() const { return StatisticsLabel_; }
  TPreviewView* Image1() const { return Image1_; }
  QLabel* FlowImage() const { return FlowImage_; }
  QPushButton* OpenButton() const { return OpenButton_; }
  // "Keep window open after cut": a successful cut leaves the window open.
  QCheckBox* KeepOpenCB() const { return KeepOpenCB_; }
  // What the window did by itself (a new preview of a rewritten job file).
  QLabel* StatusLine() const { return StatusLine_; }
  TJobFileWatch& JobFileWatch() const { return *FJobFileWatch; }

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
  void ShowStatistics(const std::optional<TJobStatistics>& statistics);
  // Shows the previewed job's panels over the preview and offers them beside Cut.
  void ShowPanels(const TPanelLayout& panels);
  void JobEnded();
  // Progress of the running job, as the worker reports it.
  ProgressCallback JobProgress();
  void ShowProgress(const std::string& stage, double fraction);
  void SetCommandsEnabled(bool enabled);
  void FillPrinterCB();
  void SaveSettings();
  void SetOriginRadio(TOriginLocation origin);
  TOriginLocation CheckedOrigin() const;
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
  std::optional<TSendAmount> SendAmount() const;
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

  AppSettings& FSettings;
  TPortList& FPortList;
  std::string FProgramDir;
  TProgressFrm* FProgress;

  // Declared first: destroyed last, after everything that posts to it.
  std::unique_ptr<TMessageQueue> FQueue;
  std::unique_ptr<TQtHost> FHost;
  TPortTraffic FTraffic;
  PortSelection FSelection;
  // Stops a cut of a job file that changed after its preview; wraps the
  // session's reader, so it comes first.
  std::shared_ptr<JobChangeGuard> FJobGuard;
  CutSession FSession;
  // The job processors in the order they are tried (one today).
  std::vector<CutSession*> Versions;
  int FWorkIdx = -1;
  // What the preview area shows: the last finished preview or cut.
  PreviewGeometry FPreview;
  // The panels of the previewed job (none when it fits the media).
  TPanelLayout FPanels;
  // Stops the running job (Cancel, closing).
  orvex::stop_source FJobStop;
  bool FFirstTime = true;
  bool FPreviewPending = false;  // a preview waits for the running job
  bool FCloseWhenIdle = false;   // closing waits for the running job
  bool FClosed = false;
  std::string FShownSaveProblem;  // the last save failure the user was told of
  bool FFillingPrinterCB = false;
  std::optional<CutOutcome> FLastCut;
  std::vector<std::string> FShownWarnings;
  std::string FShownFileNotice;
  // The bytes of the running send (-1 before it starts) and the fraction the
  // cutter has acknowledged; written by the worker.
  std::atomic<std::int64_t> FSendBytes{-1};
  std::atomic<double> FSendFraction{0};
  int FFlowDuration = 2000;
  QPointer<QWidget> FFocusBeforeJob;  // given back the keyboard focus when the job ends
  // The app's own preferences, read from the settings file at the start.
  DesktopPreferences FPreferences;
  // The running (or pending) preview was started by a change of the job file.
  bool FChangedPreview = false;

  QPushButton* PreviewButton_ = nullptr;
  QPushButton* PrintButton_ = nullptr;
  TPanelChoice* PanelChoice_ = nullptr;
  QComboBox* PrinterCB_ = nullptr;
  QPushButton* PropertyButton_ = nullptr;
  QPushButton* DefaultButton_ = nullptr;
  QGroupBox* OriginRG_ = nullptr;
  QRadioButton* UlRg_ = nullptr;
  QRadioButton* llrg_ = nullptr;
  QRadioButton* urrg_ = nullptr;
  QRadioButton* lrrg_ = nullptr;
  QPushButton* LumoOriginButton_ = nullptr;
  QPushButton* CutterOriginButton_ = nullptr;
  QPushButton* DumpButton_ = nullptr;
  QGroupBox* DispColorsRG_ = nullptr;
  QRadioButton* ColorOnRg_ = nullptr;
  QRadioButton* ColorBlackRg_ = nullptr;
  QLabel* Label1_ = nullptr;
  QLabel* Label2_ = nullptr;
  QLabel* StatisticsLabel_ = nullptr;
  QPushButton* ManualAddButton_ = nullptr;
  TPreviewView* Image1_ = nullptr;
  QLabel* FlowImage_ = nullptr;
  QTimer* Timer1_ = nullptr;
  QPushButton* OpenButton_ = nullptr;
  QCheckBox* KeepOpenCB_ = nullptr;
  QLabel* StatusLine_ = nullptr;
  TJobFileWatch* FJobFileWatch = nullptr;
  // Declared last: joined first, before the parts its jobs use go away.
  std::unique_ptr<TJobThread> FJobs;
};
