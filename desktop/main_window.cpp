#include "desktop/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "cutjob/job_statistics.h"
#include "desktop/application.h"
#include "desktop/exception_window.h"
#include "desktop/job_file_watch.h"
#include "desktop/job_messages.h"
#include "desktop/material_flow.h"
#include "desktop/panel_choice.h"
#include "desktop/panel_overlay.h"
#include "desktop/port_list_window.h"
#include "desktop/preview_view.h"
#include "desktop/progress_window.h"
#include "desktop/properties_dialog.h"
#include "desktop/qt_position.h"
#include "job/panel_preview.h"
#include "job/svg/job_file.h"
#include "settings/app_settings.h"
#include "settings/job_settings.h"
#include "settings/log.h"
#include "settings/stop_token.h"

namespace {

constexpr int kClientWidth = 947;
constexpr int kClientHeight = 535;
constexpr int kTopPanelHeight = 80;
constexpr int kFlowPictureSize = 287;

constexpr std::int32_t kDisplayLines = 40;
const char* const kSendStage = "send";

// The traffic display of the open port: the bounded lines the port keeps.
// The port's own cursor is moved by its terminal.
class OpenPortLines : public TrafficPort {
 public:
  std::int32_t MaxLines() const override { return kDisplayLines; }
  bool CharLog() const override { return false; }  // ports are opened with the character log off
  void SetCursor(std::int32_t, std::int32_t) override {}
};

// The job controller's rule: once a processor has accepted the job (WorkIdx)
// it alone runs it; before that each is tried in order until one accepts.
// Returns the index of the processor that accepted, or -1.
template <class Report, class Run, class Accepts>
int RunOnProcessors(const std::vector<CutSession*>& versions, int workidx, Report& report, const Run& run,
                    const Accepts& accepts) {
  if (workidx >= 0) {
    report = run(*versions[static_cast<std::size_t>(workidx)]);
    return accepts(report) ? workidx : -1;
  }
  for (std::size_t i = 0; i < versions.size(); ++i) {
    report = run(*versions[i]);
    if (accepts(report)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

MainWindow::MainWindow(MainFrmParts parts, QWidget* parent)
    : QWidget(parent, Qt::Window),
      settings_(parts.settings),
      portList_(parts.portList),
      programDir_(std::move(parts.programDir)),
      progress_(parts.progress),
      queue_(std::make_unique<MessageQueue>()),
      host_(std::make_unique<QtHost>(*queue_)),
      traffic_(Logout()),
      jobGuard_(std::make_shared<JobChangeGuard>()),
      session_(*host_, settings_, jobGuard_->Reader(ReadJobFile)) {
  Logout().AddToLog("TMainfrm.formcreate", true, true);
  settings_.Save();
  jobs_ = std::make_unique<JobThread>(*queue_);
  preferences_ = LoadDesktopPreferences(settings_.SettingsFileName());
  versions_ = {&session_};
  session_.withStatistics = true;

  BuildControls();
  label2_->setText(kVersionLine);

  queue_->SetExceptionHandler([](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (...) {
      AppException();
    }
  });

  host_->dialogParent = this;
  // A message about the send is not hidden behind the send's progress.
  host_->beforeDialog = [this] {
    if (progress_) progress_->hide();
  };
  host_->sizeLine = [this](const std::string& text) { label1_->setText(QString::fromStdString(text)); };
  host_->exceptionReport = [](const std::string& where, const std::string& message) {
    const std::runtime_error error(message);
    ExceptionReport(where, message, &error, ExceptActionDefault);
  };
  // Exceptions that the serial and network workers catch and go on after.
  SetWorkerExceptionReporter([host = host_.get()](const std::string& where, const std::string& what) {
    host->ReportException(where, what);
  });

  // The cut waits on the worker for its port until it opens or the job is stopped.
  session_.portOptions.openTimeout.reset();
  // Called on the worker as the send starts: the progress window counts bytes from here.
  session_.onSendStarting = [this](std::int64_t bytes) {
    sendBytes_ = bytes;
    queue_->Post([this, bytes] {
      if (progress_) progress_->StartTransfer(bytes);
    });
  };
  session_.portOptions.display.lines = traffic_.Lines();
  session_.portOptions.display.lock = traffic_.Lock();
  session_.portOptions.display.logMessage = [this](const std::string& msg, bool adddate) {
    OpenPortLines view;
    traffic_.Logmessage(msg, adddate, &view);
  };
}

MainWindow::~MainWindow() {
  jobStop_.request_stop();
  host_->Abandon();  // a job waiting for an answer goes on without one
  jobs_.reset();     // a job still running was told to stop; wait for it
  SetWorkerExceptionReporter(nullptr);
  session_.ClosePort();
}

void MainWindow::BuildControls() {
  setObjectName("MainFrm");
  setWindowTitle(kMainCaption);
  resize(kClientWidth, kClientHeight);

  auto* panel = new QWidget(this);
  panel->setObjectName("TopPanel");
  panel->setMinimumHeight(kTopPanelHeight);
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(6, 4, 6, 4);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(2);

  auto button = [this](const char* name, const char* caption, void (MainWindow::*handler)()) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, handler);
    return b;
  };
  previewButton_ = button("PreviewButton", "Preview", &MainWindow::PreviewButtonClick);
  printButton_ = button("PrintButton", "Cut", &MainWindow::PrintButtonClick);
  panelChoice_ = new PanelChoiceWidget(this);
  propertyButton_ = button("PropertyButton", "Properties", &MainWindow::PropertyButtonClick);
  defaultButton_ = button("DefaultButton", "Default Properties", &MainWindow::DefaultButtonClick);
  lumoOriginButton_ = button("LumoOriginButton", "Lumo Origin", &MainWindow::LumoOriginButtonClick);
  cutterOriginButton_ = button("CutterOriginButton", "Cutter Origin", &MainWindow::CutterOriginButtonClick);
  dumpButton_ = button("DumpButton", "dmp", &MainWindow::DumpButtonClick);
  dumpButton_->hide();
  manualAddButton_ = button("ManualAddButton", "Set Manual IP", &MainWindow::ManualAddButtonClick);
  openButton_ = button("OpenButton", "Open\u2026", &MainWindow::OpenButtonClick);
  keepOpenCb_ = new QCheckBox("Keep window open after cut", this);
  keepOpenCb_->setObjectName("KeepOpenCB");
  keepOpenCb_->setChecked(preferences_.keepWindowAfterCut);
  connect(keepOpenCb_, &QCheckBox::clicked, this, &MainWindow::KeepOpenCBClick);

  printerCb_ = new QComboBox(this);
  printerCb_->setObjectName("PrinterCB");
  printerCb_->setMinimumWidth(260);
  printerCb_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  connect(printerCb_, &QComboBox::currentIndexChanged, this, [this] {
    if (!fillingPrinterCB_) PrinterCBChange();
  });

  auto radio = [this](QWidget* group, const char* name, const char* caption, void (MainWindow::*handler)()) {
    auto* r = new QRadioButton(caption, group);
    r->setObjectName(name);
    connect(r, &QRadioButton::clicked, this, handler);
    return r;
  };
  originRg_ = new QGroupBox(" Origin ", this);
  originRg_->setObjectName("OriginRG");
  ulRg_ = radio(originRg_, "UlRg", "ul", &MainWindow::OriginRGClick);
  llrg_ = radio(originRg_, "llrg", "ll", &MainWindow::OriginRGClick);
  urrg_ = radio(originRg_, "urrg", "ur", &MainWindow::OriginRGClick);
  lrrg_ = radio(originRg_, "lrrg", "lr", &MainWindow::OriginRGClick);
  llrg_->setChecked(true);
  auto* originRow = new QHBoxLayout(originRg_);
  originRow->setContentsMargins(6, 0, 6, 2);
  for (QRadioButton* r : {ulRg_, llrg_, urrg_, lrrg_}) originRow->addWidget(r);

  dispColorsRg_ = new QGroupBox(" Display Colors ", this);
  dispColorsRg_->setObjectName("DispColorsRG");
  colorOnRg_ = radio(dispColorsRg_, "ColorOnRg", "on", &MainWindow::DispColorsRGClick);
  colorBlackRg_ = radio(dispColorsRg_, "ColorBlackRg", "black", &MainWindow::DispColorsRGClick);
  auto* colourRow = new QHBoxLayout(dispColorsRg_);
  colourRow->setContentsMargins(6, 0, 6, 2);
  colourRow->addWidget(colorOnRg_);
  colourRow->addWidget(colorBlackRg_);

  label1_ = new QLabel("Preview size", this);
  label1_->setObjectName("Label1");
  label2_ = new QLabel(this);
  label2_->setObjectName("Label2");
  statisticsLabel_ = new QLabel(this);
  statisticsLabel_->setObjectName("StatisticsLabel");
  statisticsLabel_->setWordWrap(true);

  // First row: the job commands and the port; second row: the settings
  // the preview follows, then the size line over the version line; third
  // row: the job's statistics, across the panel (wrapped when narrow).
  auto* commands = new QHBoxLayout;
  for (QWidget* w :
       std::initializer_list<QWidget*>{openButton_, previewButton_, printButton_, panelChoice_, printerCb_,
                                       propertyButton_, defaultButton_, manualAddButton_, dumpButton_})
    commands->addWidget(w);
  commands->addStretch(1);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  for (QLabel* label : {label1_, label2_}) {
    // Long size lines wrap in a narrow window instead of widening it.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setWordWrap(true);
    lines->addWidget(label);
  }
  auto* choices = new QHBoxLayout;
  choices->addWidget(originRg_);
  choices->addWidget(lumoOriginButton_);
  choices->addWidget(cutterOriginButton_);
  choices->addWidget(dispColorsRg_);
  choices->addSpacing(8);
  choices->addLayout(lines, 1);
  grid->addLayout(commands, 0, 0);
  grid->addLayout(choices, 1, 0);
  auto* figures = new QHBoxLayout;
  figures->addWidget(statisticsLabel_, 1);
  figures->addWidget(keepOpenCb_, 0, Qt::AlignRight | Qt::AlignTop);
  grid->addLayout(figures, 2, 0);

  image1_ = new PreviewView(this);
  image1_->setMinimumSize(64, 64);
  // Drawn from the stored preview at the area's size of the moment.
  image1_->SetPaintHandler([this](DrawSurface& surface) {
    PaintPreview(
        surface, preview_,
        PreviewArea{0, 0, static_cast<float>(image1_->width()), static_cast<float>(image1_->height())});
  });
  image1_->SetOverlayHandler([this](QPainter& painter) {
    const PreviewArea area{0, 0, static_cast<float>(image1_->width()), static_cast<float>(image1_->height())};
    PaintPanelOverlay(painter, PanelPreviewFor(panels_, JobSettingsOf(settings_), preview_, area));
  });
  flowImage_ = new QLabel(image1_);
  flowImage_->setObjectName("FlowImage");
  flowImage_->setGeometry(0, 0, kFlowPictureSize, kFlowPictureSize);
  flowImage_->setScaledContents(true);
  flowImage_->hide();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(panel);
  layout->addWidget(image1_, 1);
  statusLine_ = new QLabel(this);
  statusLine_->setObjectName("StatusLine");
  statusLine_->setContentsMargins(6, 2, 6, 2);
  statusLine_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  statusLine_->hide();  // takes no room from the preview until it has something to say
  layout->addWidget(statusLine_);

  timer1_ = new QTimer(this);
  timer1_->setObjectName("Timer1");
  timer1_->setSingleShot(true);
  timer1_->setInterval(flowDuration_);
  connect(timer1_, &QTimer::timeout, this, &MainWindow::Timer1Timer);

  SetShortcutsAndTips();
  setAcceptDrops(true);
  jobFileWatch_ = new JobFileWatcher(this);
  connect(jobFileWatch_, &JobFileWatcher::Changed, this, &MainWindow::JobFileChanged);
  connect(jobFileWatch_, &JobFileWatcher::Removed, this, &MainWindow::JobFileRemoved);
}

QRadioButton* MainWindow::OriginRadio(OriginCorner origin) const {
  switch (origin) {
    case OlUl:
      return ulRg_;
    case OlLl:
      return llrg_;
    case OlUr:
      return urrg_;
    case OlLr:
      return lrrg_;
  }
  return llrg_;
}

void MainWindow::SetOriginRadio(OriginCorner origin) {
  OriginRadio(origin)->setChecked(true);
}

OriginCorner MainWindow::CheckedOrigin() const {
  if (ulRg_->isChecked()) return OlUl;
  if (urrg_->isChecked()) return OlUr;
  if (lrrg_->isChecked()) return OlLr;
  return OlLl;
}

void MainWindow::SetFlowDuration(int milliseconds) {
  flowDuration_ = milliseconds;
  timer1_->setInterval(milliseconds);
}

bool MainWindow::Busy() const {
  return jobs_->Busy() || timer1_->isActive();
}

void MainWindow::SaveSettings() {
  if (settings_.Save().IsOk()) {
    shownSaveProblem_.clear();
    return;
  }
  // Said once per problem: every change saves, and a read-only file would
  // otherwise bring the same message at every click.
  if (settings_.SaveProblem() == shownSaveProblem_) return;
  shownSaveProblem_ = settings_.SaveProblem();
  host_->ShowMessage("The settings were " + shownSaveProblem_);
}

// --- start-up and closing ----------------------------------------------------

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (firstTime_) FormActivate();
}

void MainWindow::FormActivate() {
  firstTime_ = false;
  QtPositionedWindow position(*this);
  SetPosition(position, settings_.MainPosition(), settings_.Screen());
  fillingPrinterCB_ = true;
  printerCb_->clear();
  fillingPrinterCB_ = false;
  SetOriginRadio(settings_.OriginLocation());
  (settings_.MultiPenEnabled() ? colorOnRg_ : colorBlackRg_)->setChecked(true);
  SetPortOne();
  PreviewButtonClick();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A cutter left with part of a job is the user's to decide.
  if (const std::optional<AmountToSend> amount = SendAmount(); amount && jobs_->Busy() && !closeWhenIdle_) {
    if (host_->MessageBox(StopSendQuestion(*amount), MsgButtons::MbYesNo) != MsgResult::MrYes) {
      event->ignore();
      return;
    }
  }
  if (jobs_->Busy()) {
    // A running send stops at once; the window closes when the job has
    // returned, so the port is never closed under it.
    jobStop_.request_stop();
    closeWhenIdle_ = true;
    event->ignore();
    return;
  }
  if (!closed_) FormClose();
  closed_ = true;
  event->accept();
}

void MainWindow::FormClose() {
  const QtPositionedWindow position(*this);
  settings_.SetMainPosition(GetPosition(position));
  settings_.SetPrinterName(printerCb_->currentIndex() >= 0 ? printerCb_->currentText().toStdString() : "");
  settings_.SetOriginLocation(CheckedOrigin());
  shownSaveProblem_.clear();  // what closing loses is said even when said before
  SaveSettings();
}

// --- preview -------------------------------------------------------------------

void MainWindow::PreviewButtonClick() {
  const std::string picture = MaterialFlowFileName(programDir_, settings_.OriginLocation());
  QPixmap flow;
  if (!flow.load(QString::fromStdString(picture), "BMP")) {
    // The preview does not run without its picture.
    const std::runtime_error error("unable to load the material-flow picture \"" + picture + "\"");
    ExceptionReport("TMainFrm.PreviewButtonClick", error.what(), &error, ExceptActionDefault);
    return;
  }
  flowImage_->setPixmap(flow);
  flowImage_->show();
  flowImage_->raise();
  timer1_->start();
}

void MainWindow::Timer1Timer() {
  timer1_->stop();
  flowImage_->hide();
  StartPreviewJob();
}

std::optional<std::string> MainWindow::SelectedEntry() const {
  const int index = printerCb_->currentIndex();
  if (index < 0) return std::nullopt;
  return printerCb_->itemText(index).toStdString();
}

ProgressCallback MainWindow::JobProgress() {
  // Called on the worker: the window hears of a send's progress through the
  // queue, once per whole percent.
  auto shown = std::make_shared<std::atomic<int>>(-1);
  return [this, queue = queue_.get(), shown](std::string_view stage, double fraction) {
    if (stage != kSendStage) return;
    sendFraction_ = fraction;
    const int percent = static_cast<int>(fraction * 100);
    if (shown->exchange(percent) == percent) return;
    queue->Post([this, fraction] { ShowProgress(kSendStage, fraction); });
  };
}

void MainWindow::ShowProgress(const std::string& stage, double fraction) {
  if (!progress_ || stage != kSendStage) return;
  if (!progress_->isVisible()) progress_->ShowOverOwner();
  progress_->SetPercent(fraction);
}

void MainWindow::StartPreviewJob() {
  if (jobs_->Busy()) {
    previewPending_ = true;
    return;
  }
  JobStarting();
  statisticsLabel_->clear();
  FollowJobFile();
  jobGuard_->ExpectPreview();
  jobFileWatch_->MarkPreviewed();
  auto report = std::make_shared<PreviewReport>();
  auto accepted = std::make_shared<int>(-1);
  const std::vector<CutSession*> versions = versions_;
  const int workidx = workIdx_;
  const orvex::stop_token stop = jobStop_.get_token();
  jobs_->Start(
      [versions, workidx, report, accepted, stop, progress = JobProgress()] {
        *accepted = RunOnProcessors(
            versions, workidx, *report, [&](CutSession& session) { return session.Preview(stop, progress); },
            [](const PreviewReport& r) { return r.result.IsOk(); });
      },
      [this, report, accepted] {
        if (workIdx_ < 0 && *accepted >= 0) workIdx_ = *accepted;
        Logout().AddToLog("TMainFrm.PreviewButtonClick end " + report->sizeLine, true, true);
        preview_ = report->preview;
        ShowPanels(report->panels);
        ShowStatistics(report->statistics);
        if (changedPreview_) {
          ShowStatus("\"" + settings_.vertexFileName + "\" changed: " +
                     (report->result.IsOk() ? "the preview shows the new job"
                                            : "the new job could not be previewed"));
          changedPreview_ = false;
        }
        JobEnded();
        if (closed_) return;
        ShowJobWarnings(report->warnings);
        ShowFileNotice(*report);
      });
}

void MainWindow::ShowJobWarnings(const std::vector<std::string>& warnings) {
  if (warnings.empty() || warnings == shownWarnings_) return;
  shownWarnings_ = warnings;
  std::string text = "Reading \"" + settings_.vertexFileName + "\":";
  for (const std::string& warning : warnings) text += "\n" + warning;
  host_->ShowMessage(text);
}

void MainWindow::ShowFileNotice(const PreviewReport& report) {
  std::string notice;
  if (report.empty)
    notice = NoDrawingMessage(settings_.vertexFileName);
  else if (!report.partialRecord.empty())
    notice = PartialRecordMessage(settings_.vertexFileName, report.partialRecord);
  // Once per file: the previews that every setting change runs say nothing new.
  if (notice == shownFileNotice_) return;
  shownFileNotice_ = notice;
  if (!notice.empty()) host_->ShowMessage(notice);
}

std::optional<AmountToSend> MainWindow::SendAmount() const {
  const std::int64_t total = sendBytes_;
  if (total < 0) return std::nullopt;
  return AmountToSend{std::llround(sendFraction_ * static_cast<double>(total)), total};
}

void MainWindow::ShowStatistics(const std::optional<JobStatistics>& statistics) {
  if (!statistics) {
    statisticsLabel_->clear();
    return;
  }
  std::string text = FormatJobStatistics(*statistics);
  // Said where the tolerance is shown, on every preview, not in a box.
  if (const std::string coarse = CurveToleranceWarning(statistics->flattening); !coarse.empty())
    text += "\nWarning: " + coarse;
  statisticsLabel_->setText(QString::fromStdString(text));
}

void MainWindow::ShowPanels(const PanelLayout& panels) {
  panels_ = panels;
  panelChoice_->SetPanelCount(panels.panels.size());
}

void MainWindow::JobStarting() {
  // Disabling the focused button drops the keyboard focus; it comes back
  // when the job ends, so keys go on working where they were.
  if (!focusBeforeJob_) focusBeforeJob_ = focusWidget();
  SetCommandsEnabled(false);
  jobStop_ = orvex::stop_source();
}

void MainWindow::JobEnded() {
  image1_->update();
  SetCommandsEnabled(true);
  if (focusBeforeJob_) focusBeforeJob_->setFocus();
  focusBeforeJob_ = nullptr;
  emit JobFinished();
  if (closeWhenIdle_) {
    close();
    return;
  }
  if (previewPending_) {
    previewPending_ = false;
    StartPreviewJob();
  }
}

void MainWindow::SetCommandsEnabled(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{previewButton_, printButton_, panelChoice_, printerCb_,
                                                    propertyButton_, defaultButton_, originRg_,
                                                    lumoOriginButton_, cutterOriginButton_, dispColorsRg_,
                                                    manualAddButton_, dumpButton_, openButton_, keepOpenCb_})
    w->setEnabled(enabled);
}

// --- cut -----------------------------------------------------------------------

void MainWindow::PrintButtonClick() {
  if (jobs_->Busy()) return;
  const std::optional<std::string> entry = SelectedEntry();
  FollowJobFile();
  if (entry && !JobFileAsPreviewed()) return;
  jobGuard_->ExpectCut();
  JobStarting();
  // The entry selected now and the port it means go to the cut together.
  std::optional<PortChoice> choice;
  if (entry) choice = PortChoice(*entry, selection_.port);
  const bool toFile = entry && *entry == kFileOutputPort;
  sendBytes_ = -1;
  sendFraction_ = 0;
  if (progress_ && entry && !toFile) {
    // Up from the start, so a port that does not open can be given up too.
    progress_->Begin();
    progress_->ShowOverOwner();
    progress_->SetOnCancel([this] { jobStop_.request_stop(); });
  }
  session_.panel = panelChoice_->Choice();
  auto report = std::make_shared<CutReport>();
  auto accepted = std::make_shared<int>(-1);
  const std::vector<CutSession*> versions = versions_;
  const int workidx = workIdx_;
  const orvex::stop_token stop = jobStop_.get_token();
  jobs_->Start(
      [versions, workidx, report, accepted, choice, stop, progress = JobProgress()] {
        *accepted = RunOnProcessors(
            versions, workidx, *report,
            [&](CutSession& session) { return session.Cut(choice, stop, progress); },
            [](const CutReport& r) { return r.Succeeded(); });
      },
      [this, report, accepted, entry, choice, toFile] {
        lastCut_ = report->Outcome();
        const std::optional<AmountToSend> amount = SendAmount();
        sendBytes_ = -1;
        if (progress_) progress_->Finish();  // however the send ended
        CloseMenuClick();                    // the send has returned: the port can go
        if (report->Outcome() != CutOutcome::NoPort) {
          preview_ = report->preview;
          ShowStatistics(report->statistics);
        }
        if (*accepted >= 0) {
          if (workIdx_ < 0) workIdx_ = *accepted;
          if (!preferences_.keepWindowAfterCut)
            closeWhenIdle_ = true;  // a successful cut ends the program
          else if (report->Outcome() == CutOutcome::Delivered)
            ShowStatus("The cut went to " + entry.value_or("") + "; the window stays open for the next job");
        }
        JobEnded();
        if (closed_) return;  // closed during the send: nobody to tell
        if (jobGuard_->LastCutRefused()) PreviewChangedJob();
        ShowJobWarnings(report->warnings);
        // Said over the window as it now is: the cut's preview, the commands back.
        const bool sendStopped = report->portOpened || report->Outcome() == CutOutcome::Canceled;
        if (report->Outcome() == CutOutcome::EmptyJob)
          host_->ShowMessage(NothingToCutMessage(settings_.vertexFileName));
        else if (*accepted < 0 && report->built && !toFile && sendStopped)
          host_->ShowMessage(
              SendNotWholeMessage(choice->port, report->result.message, report->portOpened, amount));
      });
}

void MainWindow::DumpButtonClick() {
  if (workIdx_ < 0) {
    host_->ShowMessage(kUsePreviewFirst);
    return;
  }
  if (jobs_->Busy()) return;
  versions_[static_cast<std::size_t>(workIdx_)]->Dump(Logout());
}

// --- settings commands -------------------------------------------------------

void MainWindow::PropertyButtonClick() {
  RunPropertiesDialog(false);
}

void MainWindow::RunPropertiesDialog(bool defaults) {
  const std::initializer_list<QWidget*> controls{propertyButton_, defaultButton_, printButton_,
                                                 previewButton_, printerCb_};
  QPointer<QWidget> focus = focusWidget();
  for (QWidget* w : controls) w->setEnabled(false);
  struct EnableAgain {
    std::initializer_list<QWidget*> controls;
    QPointer<QWidget> focus;
    ~EnableAgain() {
      for (QWidget* w : controls) w->setEnabled(true);
      if (focus) focus->setFocus();
    }
  } enableAgain{controls, focus};
  // The dialog writes the record and the units only on OK.
  if (ShowPropertiesDialog(this, settings_, defaults)) {
    settings_.SetDevPresent(true);
    SaveSettings();
    // The record holds the multiple-pen switch the colour buttons show.
    (settings_.MultiPenEnabled() ? colorOnRg_ : colorBlackRg_)->setChecked(true);
  }
  PreviewButtonClick();
}

void MainWindow::DefaultButtonClick() {
  // The dialog shows the defaults for the user to confirm; Cancel keeps the
  // user's settings as they are.
  RunPropertiesDialog(true);
}

void MainWindow::OriginRGClick() {
  settings_.SetOriginLocation(CheckedOrigin());
  SaveSettings();
  PreviewButtonClick();
}

void MainWindow::LumoOriginButtonClick() {
  urrg_->setChecked(true);
  settings_.SetOriginLocation(OlUr);
  SaveSettings();
  PreviewButtonClick();
}

void MainWindow::CutterOriginButtonClick() {
  llrg_->setChecked(true);
  settings_.SetOriginLocation(OlLl);
  SaveSettings();
  PreviewButtonClick();
}

void MainWindow::DispColorsRGClick() {
  settings_.SetMultiPenEnabled(colorOnRg_->isChecked());
  SaveSettings();
  PreviewButtonClick();
}

void MainWindow::ManualAddButtonClick() {
  ShowPortListWindow(this, portList_);
  SetPortOne();
  SaveSettings();
}

// --- ports ---------------------------------------------------------------------

void MainWindow::SetPortOne() {
  if (jobs_->Busy()) {
    // Filled after the running job; the list is rebuilt on the worker.
    QTimer::singleShot(50, this, &MainWindow::SetPortOne);
    return;
  }
  JobStarting();
  jobs_->Start(
      [this, stop = jobStop_.get_token()] {
        // The network search may take a while: on the worker, ended by closing.
        portList_.SearchNetworks(stop);
        const bool search = portList_.searchOnUpdate;
        portList_.searchOnUpdate = false;
        selection_.SetPortOne(portList_, settings_);
        portList_.searchOnUpdate = search;
      },
      [this] {
        FillPrinterCB();
        JobEnded();
      });
}

void MainWindow::FillPrinterCB() {
  fillingPrinterCB_ = true;
  printerCb_->clear();
  for (const std::string& text : selection_.printerCb.Texts())
    printerCb_->addItem(QString::fromStdString(text));
  const std::optional<std::size_t> selected = selection_.printerCb.itemIndex;
  printerCb_->setCurrentIndex(selected ? static_cast<int>(*selected) : -1);
  fillingPrinterCB_ = false;
  CloseMenuClick();
}

void MainWindow::PrinterCBChange() {
  const int index = printerCb_->currentIndex();
  if (index < 0) {
    selection_.printerCb.itemIndex.reset();
    CloseMenuClick();
    return;
  }
  selection_.printerCb.itemIndex = static_cast<std::size_t>(index);
  selection_.PrinterCBChange(settings_);
  CloseMenuClick();
}

void MainWindow::CloseMenuClick() {
  session_.ClosePort();
}
