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
class TOpenPortLines : public TTrafficPort {
 public:
  std::int32_t MaxLines() const override { return kDisplayLines; }
  bool CharLog() const override { return false; }  // ports are opened with the character log off
  void SetCursor(std::int32_t, std::int32_t) override {}
};

// The job controller's rule: once a processor has accepted the job (workidx)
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

TMainFrm::TMainFrm(TMainFrmParts parts, QWidget* parent)
    : QWidget(parent, Qt::Window),
      FSettings(parts.settings),
      FPortList(parts.portList),
      FProgramDir(std::move(parts.programDir)),
      FProgress(parts.progress),
      FQueue(std::make_unique<TMessageQueue>()),
      FHost(std::make_unique<TQtHost>(*FQueue)),
      FTraffic(logout()),
      FJobGuard(std::make_shared<JobChangeGuard>()),
      FSession(*FHost, FSettings, FJobGuard->Reader(ReadJobFile)) {
  logout().AddToLog("TMainfrm.formcreate", true, true);
  FSettings.save();
  FJobs = std::make_unique<TJobThread>(*FQueue);
  FPreferences = LoadDesktopPreferences(FSettings.SettingsFileName());
  Versions = {&FSession};
  FSession.withStatistics = true;

  BuildControls();
  Label2_->setText(kVersionLine);

  FQueue->SetExceptionHandler([](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (...) {
      AppException();
    }
  });

  FHost->dialogParent = this;
  // A message about the send is not hidden behind the send's progress.
  FHost->beforeDialog = [this] {
    if (FProgress) FProgress->hide();
  };
  FHost->sizeLine = [this](const std::string& text) { Label1_->setText(QString::fromStdString(text)); };
  FHost->exceptionReport = [](const std::string& where, const std::string& message) {
    const std::runtime_error error(message);
    ExceptionReport(where, message, &error, ExceptActionDefault);
  };
  // Exceptions that the serial and network workers catch and go on after.
  SetWorkerExceptionReporter([host = FHost.get()](const std::string& where, const std::string& what) {
    host->ReportException(where, what);
  });

  // The cut waits on the worker for its port until it opens or the job is stopped.
  FSession.portOptions.openTimeout.reset();
  // Called on the worker as the send starts: the progress window counts bytes from here.
  FSession.onSendStarting = [this](std::int64_t bytes) {
    FSendBytes = bytes;
    FQueue->Post([this, bytes] {
      if (FProgress) FProgress->StartTransfer(bytes);
    });
  };
  FSession.portOptions.display.lines = FTraffic.Lines();
  FSession.portOptions.display.lock = FTraffic.Lock();
  FSession.portOptions.display.logMessage = [this](const std::string& msg, bool adddate) {
    TOpenPortLines view;
    FTraffic.logmessage(msg, adddate, &view);
  };
}

TMainFrm::~TMainFrm() {
  FJobStop.request_stop();
  FHost->Abandon();  // a job waiting for an answer goes on without one
  FJobs.reset();     // a job still running was told to stop; wait for it
  SetWorkerExceptionReporter(nullptr);
  FSession.ClosePort();
}

void TMainFrm::BuildControls() {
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

  auto button = [this](const char* name, const char* caption, void (TMainFrm::*handler)()) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, handler);
    return b;
  };
  PreviewButton_ = button("PreviewButton", "Preview", &TMainFrm::PreviewButtonClick);
  PrintButton_ = button("PrintButton", "Cut", &TMainFrm::PrintButtonClick);
  PanelChoice_ = new TPanelChoice(this);
  PropertyButton_ = button("PropertyButton", "Properties", &TMainFrm::PropertyButtonClick);
  DefaultButton_ = button("DefaultButton", "Default Properties", &TMainFrm::DefaultButtonClick);
  LumoOriginButton_ = button("LumoOriginButton", "Lumo Origin", &TMainFrm::LumoOriginButtonClick);
  CutterOriginButton_ = button("CutterOriginButton", "Cutter Origin", &TMainFrm::CutterOriginButtonClick);
  DumpButton_ = button("DumpButton", "dmp", &TMainFrm::DumpButtonClick);
  DumpButton_->hide();
  ManualAddButton_ = button("ManualAddButton", "Set Manual IP", &TMainFrm::ManualAddButtonClick);
  OpenButton_ = button("OpenButton", "Open\u2026", &TMainFrm::OpenButtonClick);
  KeepOpenCB_ = new QCheckBox("Keep window open after cut", this);
  KeepOpenCB_->setObjectName("KeepOpenCB");
  KeepOpenCB_->setChecked(FPreferences.keepWindowAfterCut);
  connect(KeepOpenCB_, &QCheckBox::clicked, this, &TMainFrm::KeepOpenCBClick);

  PrinterCB_ = new QComboBox(this);
  PrinterCB_->setObjectName("PrinterCB");
  PrinterCB_->setMinimumWidth(260);
  PrinterCB_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  connect(PrinterCB_, &QComboBox::currentIndexChanged, this, [this] {
    if (!FFillingPrinterCB) PrinterCBChange();
  });

  auto radio = [this](QWidget* group, const char* name, const char* caption, void (TMainFrm::*handler)()) {
    auto* r = new QRadioButton(caption, group);
    r->setObjectName(name);
    connect(r, &QRadioButton::clicked, this, handler);
    return r;
  };
  OriginRG_ = new QGroupBox(" Origin ", this);
  OriginRG_->setObjectName("OriginRG");
  UlRg_ = radio(OriginRG_, "UlRg", "ul", &TMainFrm::OriginRGClick);
  llrg_ = radio(OriginRG_, "llrg", "ll", &TMainFrm::OriginRGClick);
  urrg_ = radio(OriginRG_, "urrg", "ur", &TMainFrm::OriginRGClick);
  lrrg_ = radio(OriginRG_, "lrrg", "lr", &TMainFrm::OriginRGClick);
  llrg_->setChecked(true);
  auto* originRow = new QHBoxLayout(OriginRG_);
  originRow->setContentsMargins(6, 0, 6, 2);
  for (QRadioButton* r : {UlRg_, llrg_, urrg_, lrrg_}) originRow->addWidget(r);

  DispColorsRG_ = new QGroupBox(" Display Colors ", this);
  DispColorsRG_->setObjectName("DispColorsRG");
  ColorOnRg_ = radio(DispColorsRG_, "ColorOnRg", "on", &TMainFrm::DispColorsRGClick);
  ColorBlackRg_ = radio(DispColorsRG_, "ColorBlackRg", "black", &TMainFrm::DispColorsRGClick);
  auto* colourRow = new QHBoxLayout(DispColorsRG_);
  colourRow->setContentsMargins(6, 0, 6, 2);
  colourRow->addWidget(ColorOnRg_);
  colourRow->addWidget(ColorBlackRg_);

  Label1_ = new QLabel("Preview size", this);
  Label1_->setObjectName("Label1");
  Label2_ = new QLabel(this);
  Label2_->setObjectName("Label2");
  StatisticsLabel_ = new QLabel(this);
  StatisticsLabel_->setObjectName("StatisticsLabel");
  StatisticsLabel_->setWordWrap(true);

  // First row: the job commands and the port; second row: the settings
  // the preview follows, then the size line over the version line; third
  // row: the job's statistics, across the panel (wrapped when narrow).
  auto* commands = new QHBoxLayout;
  for (QWidget* w :
       std::initializer_list<QWidget*>{OpenButton_, PreviewButton_, PrintButton_, PanelChoice_, PrinterCB_,
                                       PropertyButton_, DefaultButton_, ManualAddButton_, DumpButton_})
    commands->addWidget(w);
  commands->addStretch(1);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  for (QLabel* label : {Label1_, Label2_}) {
    // Long size lines wrap in a narrow window instead of widening it.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setWordWrap(true);
    lines->addWidget(label);
  }
  auto* choices = new QHBoxLayout;
  choices->addWidget(OriginRG_);
  choices->addWidget(LumoOriginButton_);
  choices->addWidget(CutterOriginButton_);
  choices->addWidget(DispColorsRG_);
  choices->addSpacing(8);
  choices->addLayout(lines, 1);
  grid->addLayout(commands, 0, 0);
  grid->addLayout(choices, 1, 0);
  auto* figures = new QHBoxLayout;
  figures->addWidget(StatisticsLabel_, 1);
  figures->addWidget(KeepOpenCB_, 0, Qt::AlignRight | Qt::AlignTop);
  grid->addLayout(figures, 2, 0);

  Image1_ = new TPreviewView(this);
  Image1_->setMinimumSize(64, 64);
  // Drawn from the stored preview at the area's size of the moment.
  Image1_->SetPaintHandler([this](TDrawSurface& surface) {
    PaintPreview(
        surface, FPreview,
        TPreviewArea{0, 0, static_cast<float>(Image1_->width()), static_cast<float>(Image1_->height())});
  });
  Image1_->SetOverlayHandler([this](QPainter& painter) {
    const TPreviewArea area{0, 0, static_cast<float>(Image1_->width()),
                            static_cast<float>(Image1_->height())};
    PaintPanelOverlay(painter, PanelPreviewFor(FPanels, JobSettingsOf(FSettings), FPreview, area));
  });
  FlowImage_ = new QLabel(Image1_);
  FlowImage_->setObjectName("FlowImage");
  FlowImage_->setGeometry(0, 0, kFlowPictureSize, kFlowPictureSize);
  FlowImage_->setScaledContents(true);
  FlowImage_->hide();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(panel);
  layout->addWidget(Image1_, 1);
  StatusLine_ = new QLabel(this);
  StatusLine_->setObjectName("StatusLine");
  StatusLine_->setContentsMargins(6, 2, 6, 2);
  StatusLine_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  StatusLine_->hide();  // takes no room from the preview until it has something to say
  layout->addWidget(StatusLine_);

  Timer1_ = new QTimer(this);
  Timer1_->setObjectName("Timer1");
  Timer1_->setSingleShot(true);
  Timer1_->setInterval(FFlowDuration);
  connect(Timer1_, &QTimer::timeout, this, &TMainFrm::Timer1Timer);

  SetShortcutsAndTips();
  setAcceptDrops(true);
  FJobFileWatch = new TJobFileWatch(this);
  connect(FJobFileWatch, &TJobFileWatch::Changed, this, &TMainFrm::JobFileChanged);
  connect(FJobFileWatch, &TJobFileWatch::Removed, this, &TMainFrm::JobFileRemoved);
}

QRadioButton* TMainFrm::OriginRadio(TOriginLocation origin) const {
  switch (origin) {
    case OL_UL:
      return UlRg_;
    case OL_LL:
      return llrg_;
    case OL_UR:
      return urrg_;
    case OL_LR:
      return lrrg_;
  }
  return llrg_;
}

void TMainFrm::SetOriginRadio(TOriginLocation origin) {
  OriginRadio(origin)->setChecked(true);
}

TOriginLocation TMainFrm::CheckedOrigin() const {
  if (UlRg_->isChecked()) return OL_UL;
  if (urrg_->isChecked()) return OL_UR;
  if (lrrg_->isChecked()) return OL_LR;
  return OL_LL;
}

void TMainFrm::SetFlowDuration(int milliseconds) {
  FFlowDuration = milliseconds;
  Timer1_->setInterval(milliseconds);
}

bool TMainFrm::Busy() const {
  return FJobs->Busy() || Timer1_->isActive();
}

void TMainFrm::SaveSettings() {
  if (FSettings.save().IsOk()) {
    FShownSaveProblem.clear();
    return;
  }
  // Said once per problem: every change saves, and a read-only file would
  // otherwise bring the same message at every click.
  if (FSettings.SaveProblem() == FShownSaveProblem) return;
  FShownSaveProblem = FSettings.SaveProblem();
  FHost->ShowMessage("The settings were " + FShownSaveProblem);
}

// --- start-up and closing ----------------------------------------------------

void TMainFrm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (FFirstTime) FormActivate();
}

void TMainFrm::FormActivate() {
  FFirstTime = false;
  TQtPositionedWindow position(*this);
  SetPosition(position, FSettings.MainPosition(), FSettings.Screen());
  FFillingPrinterCB = true;
  PrinterCB_->clear();
  FFillingPrinterCB = false;
  SetOriginRadio(FSettings.OriginLocation());
  (FSettings.MultiPenEnabled() ? ColorOnRg_ : ColorBlackRg_)->setChecked(true);
  SetPortOne();
  PreviewButtonClick();
}

void TMainFrm::closeEvent(QCloseEvent* event) {
  // A cutter left with part of a job is the user's to decide.
  if (const std::optional<TSendAmount> amount = SendAmount(); amount && FJobs->Busy() && !FCloseWhenIdle) {
    if (FHost->MessageBox(StopSendQuestion(*amount), TMsgButtons::MB_YesNo) != TMsgResult::MR_Yes) {
      event->ignore();
      return;
    }
  }
  if (FJobs->Busy()) {
    // A running send stops at once; the window closes when the job has
    // returned, so the port is never closed under it.
    FJobStop.request_stop();
    FCloseWhenIdle = true;
    event->ignore();
    return;
  }
  if (!FClosed) FormClose();
  FClosed = true;
  event->accept();
}

void TMainFrm::FormClose() {
  const TQtPositionedWindow position(*this);
  FSettings.SetMainPosition(GetPosition(position));
  FSettings.SetPrinterName(PrinterCB_->currentIndex() >= 0 ? PrinterCB_->currentText().toStdString() : "");
  FSettings.SetOriginLocation(CheckedOrigin());
  FShownSaveProblem.clear();  // what closing loses is said even when said before
  SaveSettings();
}

// --- preview -------------------------------------------------------------------

void TMainFrm::PreviewButtonClick() {
  const std::string picture = MaterialFlowFileName(FProgramDir, FSettings.OriginLocation());
  QPixmap flow;
  if (!flow.load(QString::fromStdString(picture), "BMP")) {
    // The preview does not run without its picture.
    const std::runtime_error error("unable to load the material-flow picture \"" + picture + "\"");
    ExceptionReport("TMainFrm.PreviewButtonClick", error.what(), &error, ExceptActionDefault);
    return;
  }
  FlowImage_->setPixmap(flow);
  FlowImage_->show();
  FlowImage_->raise();
  Timer1_->start();
}

void TMainFrm::Timer1Timer() {
  Timer1_->stop();
  FlowImage_->hide();
  StartPreviewJob();
}

std::optional<std::string> TMainFrm::SelectedEntry() const {
  const int index = PrinterCB_->currentIndex();
  if (index < 0) return std::nullopt;
  return PrinterCB_->itemText(index).toStdString();
}

ProgressCallback TMainFrm::JobProgress() {
  // Called on the worker: the window hears of a send's progress through the
  // queue, once per whole percent.
  auto shown = std::make_shared<std::atomic<int>>(-1);
  return [this, queue = FQueue.get(), shown](std::string_view stage, double fraction) {
    if (stage != kSendStage) return;
    FSendFraction = fraction;
    const int percent = static_cast<int>(fraction * 100);
    if (shown->exchange(percent) == percent) return;
    queue->Post([this, fraction] { ShowProgress(kSendStage, fraction); });
  };
}

void TMainFrm::ShowProgress(const std::string& stage, double fraction) {
  if (!FProgress || stage != kSendStage) return;
  if (!FProgress->isVisible()) FProgress->ShowOverOwner();
  FProgress->SetPercent(fraction);
}

void TMainFrm::StartPreviewJob() {
  if (FJobs->Busy()) {
    FPreviewPending = true;
    return;
  }
  JobStarting();
  StatisticsLabel_->clear();
  FollowJobFile();
  FJobGuard->ExpectPreview();
  FJobFileWatch->MarkPreviewed();
  auto report = std::make_shared<PreviewReport>();
  auto accepted = std::make_shared<int>(-1);
  const std::vector<CutSession*> versions = Versions;
  const int workidx = FWorkIdx;
  const orvex::stop_token stop = FJobStop.get_token();
  FJobs->Start(
      [versions, workidx, report, accepted, stop, progress = JobProgress()] {
        *accepted = RunOnProcessors(
            versions, workidx, *report, [&](CutSession& session) { return session.Preview(stop, progress); },
            [](const PreviewReport& r) { return r.result.IsOk(); });
      },
      [this, report, accepted] {
        if (FWorkIdx < 0 && *accepted >= 0) FWorkIdx = *accepted;
        logout().AddToLog("TMainFrm.PreviewButtonClick end " + report->sizeLine, true, true);
        FPreview = report->preview;
        ShowPanels(report->panels);
        ShowStatistics(report->statistics);
        if (FChangedPreview) {
          ShowStatus("\"" + FSettings.FFileName + "\" changed: " +
                     (report->result.IsOk() ? "the preview shows the new job"
                                            : "the new job could not be previewed"));
          FChangedPreview = false;
        }
        JobEnded();
        if (FClosed) return;
        ShowJobWarnings(report->warnings);
        ShowFileNotice(*report);
      });
}

void TMainFrm::ShowJobWarnings(const std::vector<std::string>& warnings) {
  if (warnings.empty() || warnings == FShownWarnings) return;
  FShownWarnings = warnings;
  std::string text = "Reading \"" + FSettings.FFileName + "\":";
  for (const std::string& warning : warnings) text += "\n" + warning;
  FHost->ShowMessage(text);
}

void TMainFrm::ShowFileNotice(const PreviewReport& report) {
  std::string notice;
  if (report.empty)
    notice = NoDrawingMessage(FSettings.FFileName);
  else if (!report.partialRecord.empty())
    notice = PartialRecordMessage(FSettings.FFileName, report.partialRecord);
  // Once per file: the previews that every setting change runs say nothing new.
  if (notice == FShownFileNotice) return;
  FShownFileNotice = notice;
  if (!notice.empty()) FHost->ShowMessage(notice);
}

std::optional<TSendAmount> TMainFrm::SendAmount() const {
  const std::int64_t total = FSendBytes;
  if (total < 0) return std::nullopt;
  return TSendAmount{std::llround(FSendFraction * static_cast<double>(total)), total};
}

void TMainFrm::ShowStatistics(const std::optional<TJobStatistics>& statistics) {
  if (!statistics) {
    StatisticsLabel_->clear();
    return;
  }
  std::string text = FormatJobStatistics(*statistics);
  // Said where the tolerance is shown, on every preview, not in a box.
  if (const std::string coarse = CurveToleranceWarning(statistics->flattening); !coarse.empty())
    text += "\nWarning: " + coarse;
  StatisticsLabel_->setText(QString::fromStdString(text));
}

void TMainFrm::ShowPanels(const TPanelLayout& panels) {
  FPanels = panels;
  PanelChoice_->SetPanelCount(panels.panels.size());
}

void TMainFrm::JobStarting() {
  // Disabling the focused button drops the keyboard focus; it comes back
  // when the job ends, so keys go on working where they were.
  if (!FFocusBeforeJob) FFocusBeforeJob = focusWidget();
  SetCommandsEnabled(false);
  FJobStop = orvex::stop_source();
}

void TMainFrm::JobEnded() {
  Image1_->update();
  SetCommandsEnabled(true);
  if (FFocusBeforeJob) FFocusBeforeJob->setFocus();
  FFocusBeforeJob = nullptr;
  emit JobFinished();
  if (FCloseWhenIdle) {
    close();
    return;
  }
  if (FPreviewPending) {
    FPreviewPending = false;
    StartPreviewJob();
  }
}

void TMainFrm::SetCommandsEnabled(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{PreviewButton_, PrintButton_, PanelChoice_, PrinterCB_,
                                                    PropertyButton_, DefaultButton_, OriginRG_,
                                                    LumoOriginButton_, CutterOriginButton_, DispColorsRG_,
                                                    ManualAddButton_, DumpButton_, OpenButton_, KeepOpenCB_})
    w->setEnabled(enabled);
}

// --- cut -----------------------------------------------------------------------

void TMainFrm::PrintButtonClick() {
  if (FJobs->Busy()) return;
  const std::optional<std::string> entry = SelectedEntry();
  FollowJobFile();
  if (entry && !JobFileAsPreviewed()) return;
  FJobGuard->ExpectCut();
  JobStarting();
  // The entry selected now and the port it means go to the cut together.
  std::optional<PortChoice> choice;
  if (entry) choice = PortChoice(*entry, FSelection.port);
  const bool toFile = entry && *entry == FILE_OUTPUT_PORT;
  FSendBytes = -1;
  FSendFraction = 0;
  if (FProgress && entry && !toFile) {
    // Up from the start, so a port that does not open can be given up too.
    FProgress->Begin();
    FProgress->ShowOverOwner();
    FProgress->SetOnCancel([this] { FJobStop.request_stop(); });
  }
  FSession.panel = PanelChoice_->Choice();
  auto report = std::make_shared<CutReport>();
  auto accepted = std::make_shared<int>(-1);
  const std::vector<CutSession*> versions = Versions;
  const int workidx = FWorkIdx;
  const orvex::stop_token stop = FJobStop.get_token();
  FJobs->Start(
      [versions, workidx, report, accepted, choice, stop, progress = JobProgress()] {
        *accepted = RunOnProcessors(
            versions, workidx, *report,
            [&](CutSession& session) { return session.Cut(choice, stop, progress); },
            [](const CutReport& r) { return r.Succeeded(); });
      },
      [this, report, accepted, entry, choice, toFile] {
        FLastCut = report->Outcome();
        const std::optional<TSendAmount> amount = SendAmount();
        FSendBytes = -1;
        if (FProgress) FProgress->Finish();  // however the send ended
        CloseMenuClick();                    // the send has returned: the port can go
        if (report->Outcome() != CutOutcome::NoPort) {
          FPreview = report->preview;
          ShowStatistics(report->statistics);
        }
        if (*accepted >= 0) {
          if (FWorkIdx < 0) FWorkIdx = *accepted;
          if (!FPreferences.keepWindowAfterCut)
            FCloseWhenIdle = true;  // a successful cut ends the program
          else if (report->Outcome() == CutOutcome::Delivered)
            ShowStatus("The cut went to " + entry.value_or("") + "; the window stays open for the next job");
        }
        JobEnded();
        if (FClosed) return;  // closed during the send: nobody to tell
        if (FJobGuard->LastCutRefused()) PreviewChangedJob();
        ShowJobWarnings(report->warnings);
        // Said over the window as it now is: the cut's preview, the commands back.
        const bool sendStopped = report->portOpened || report->Outcome() == CutOutcome::Canceled;
        if (report->Outcome() == CutOutcome::EmptyJob)
          FHost->ShowMessage(NothingToCutMessage(FSettings.FFileName));
        else if (*accepted < 0 && report->built && !toFile && sendStopped)
          FHost->ShowMessage(
              SendNotWholeMessage(choice->port, report->result.message, report->portOpened, amount));
      });
}

void TMainFrm::DumpButtonClick() {
  if (FWorkIdx < 0) {
    FHost->ShowMessage(kUsePreviewFirst);
    return;
  }
  if (FJobs->Busy()) return;
  Versions[static_cast<std::size_t>(FWorkIdx)]->Dump(logout());
}

// --- settings commands -------------------------------------------------------

void TMainFrm::PropertyButtonClick() {
  RunPropertiesDialog(false);
}

void TMainFrm::RunPropertiesDialog(bool defaults) {
  const std::initializer_list<QWidget*> controls{PropertyButton_, DefaultButton_, PrintButton_,
                                                 PreviewButton_, PrinterCB_};
  QPointer<QWidget> focus = focusWidget();
  for (QWidget* w : controls) w->setEnabled(false);
  struct TEnableAgain {
    std::initializer_list<QWidget*> controls;
    QPointer<QWidget> focus;
    ~TEnableAgain() {
      for (QWidget* w : controls) w->setEnabled(true);
      if (focus) focus->setFocus();
    }
  } enableAgain{controls, focus};
  // The dialog writes the record and the units only on OK.
  if (ShowPropertiesDialog(this, FSettings, defaults)) {
    FSettings.SetDevPresent(true);
    SaveSettings();
    // The record holds the multiple-pen switch the colour buttons show.
    (FSettings.MultiPenEnabled() ? ColorOnRg_ : ColorBlackRg_)->setChecked(true);
  }
  PreviewButtonClick();
}

void TMainFrm::DefaultButtonClick() {
  // The dialog shows the defaults for the user to confirm; Cancel keeps the
  // user's settings as they are.
  RunPropertiesDialog(true);
}

void TMainFrm::OriginRGClick() {
  FSettings.SetOriginLocation(CheckedOrigin());
  SaveSettings();
  PreviewButtonClick();
}

void TMainFrm::LumoOriginButtonClick() {
  urrg_->setChecked(true);
  FSettings.SetOriginLocation(OL_UR);
  SaveSettings();
  PreviewButtonClick();
}

void TMainFrm::CutterOriginButtonClick() {
  llrg_->setChecked(true);
  FSettings.SetOriginLocation(OL_LL);
  SaveSettings();
  PreviewButtonClick();
}

void TMainFrm::DispColorsRGClick() {
  FSettings.SetMultiPenEnabled(ColorOnRg_->isChecked());
  SaveSettings();
  PreviewButtonClick();
}

void TMainFrm::ManualAddButtonClick() {
  ShowPortListWindow(this, FPortList);
  SetPortOne();
  SaveSettings();
}

// --- ports ---------------------------------------------------------------------

void TMainFrm::SetPortOne() {
  if (FJobs->Busy()) {
    // Filled after the running job; the list is rebuilt on the worker.
    QTimer::singleShot(50, this, &TMainFrm::SetPortOne);
    return;
  }
  JobStarting();
  FJobs->Start(
      [this, stop = FJobStop.get_token()] {
        // The network search may take a while: on the worker, ended by closing.
        FPortList.SearchNetworks(stop);
        const bool search = FPortList.searchOnUpdate;
        FPortList.searchOnUpdate = false;
        FSelection.SetPortOne(FPortList, FSettings);
        FPortList.searchOnUpdate = search;
      },
      [this] {
        FillPrinterCB();
        JobEnded();
      });
}

void TMainFrm::FillPrinterCB() {
  FFillingPrinterCB = true;
  PrinterCB_->clear();
  for (const std::string& text : FSelection.PrinterCB.Texts())
    PrinterCB_->addItem(QString::fromStdString(text));
  const std::optional<std::size_t> selected = FSelection.PrinterCB.ItemIndex;
  PrinterCB_->setCurrentIndex(selected ? static_cast<int>(*selected) : -1);
  FFillingPrinterCB = false;
  CloseMenuClick();
}

void TMainFrm::PrinterCBChange() {
  const int index = PrinterCB_->currentIndex();
  if (index < 0) {
    FSelection.PrinterCB.ItemIndex.reset();
    CloseMenuClick();
    return;
  }
  FSelection.PrinterCB.ItemIndex = static_cast<std::size_t>(index);
  FSelection.PrinterCBChange(FSettings);
  CloseMenuClick();
}

void TMainFrm::CloseMenuClick() {
  FSession.ClosePort();
}
