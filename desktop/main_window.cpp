#include "desktop/main_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

#include "desktop/application.h"
#include "desktop/exception_window.h"
#include "desktop/material_flow.h"
#include "desktop/port_list_window.h"
#include "desktop/preview_view.h"
#include "desktop/progress_window.h"
#include "desktop/properties_dialog.h"
#include "desktop/qt_position.h"
#include "settings/app_settings.h"
#include "settings/log.h"

namespace {

constexpr int kClientWidth = 947;
constexpr int kClientHeight = 535;
constexpr int kTopPanelHeight = 80;
constexpr int kFlowPictureSize = 287;

// Adapts the open output port to what the traffic lines need of it.
class TOpenPortView : public TTrafficPort {
 public:
  explicit TOpenPortView(TPortOut& port) : port_(port) {}
  std::int32_t MaxLines() const override { return port_.MaxLines(); }
  bool CharLog() const override { return port_.CharLog(); }
  void SetCursor(std::int32_t x, std::int32_t y) override { port_.SetCursor(x, y); }

 private:
  TPortOut& port_;
};

// What the processors draw on while they run on the worker: nothing. Having
// a surface makes the cut build its preview too; the preview area paints
// the finished one on the user-interface thread.
class TWorkerSurface : public TDrawSurface {
 public:
  bool BeginScene() override { return false; }
  void SetStrokeColor(TAlphaColor) override {}
  void SetFillColor(TAlphaColor) override {}
  void DrawLine(const TPointF&, const TPointF&, float) override {}
  void FillRect(const TRectF&, float, float) override {}
};

TWorkerSurface workerSurface;

}  // namespace

TMainFrm::TMainFrm(TMainFrmParts parts, QWidget* parent)
    : QWidget(parent, Qt::Window),
      FSettings(parts.settings),
      FPortList(parts.portList),
      FProgramDir(std::move(parts.programDir)),
      FProgress(parts.progress),
      FQueue(std::make_unique<TMessageQueue>()),
      FHost(std::make_unique<TQtHost>(*FQueue)),
      FTraffic(logout()) {
  logout().AddToLog("TMainfrm.formcreate", true, true);
  FSettings.save();
  FHostScope = std::make_unique<THostScope>(*FHost);
  FJobs = std::make_unique<TJobThread>(*FQueue);

  FBuilder.options = &FSettings;
  FProcessor.options = &FSettings;
  FProcessor.builder = &FBuilder;
  Versions = {&FProcessor};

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
  FHost->sizeLine = [this](const std::string& text) { Label1_->setText(QString::fromStdString(text)); };
  FHost->progress = [this](double fraction) {
    if (!FProgress) return;
    if (!FProgress->isVisible()) {
      // Below the main window, where it hides none of it.
      FProgress->move(frameGeometry().left(), frameGeometry().bottom() + 8);
      FProgress->show();
    }
    FProgress->SetPercent(fraction);
  };
  FHost->exceptionReport = [](const std::string& where, const std::string& message) {
    const std::runtime_error error(message);
    ExceptionReport(where, message, &error, ExceptActionDefault);
  };
  // Runs on the worker thread of the cut: the port opener waits there, so the
  // window stays responsive; Cancel and closing end the wait.
  FHost->portOpener = [this](const std::string& name) -> TOutputPort* {
    (void)name;  // the port follows the selected entry (FSelection.port)
    OpenMenuClick();
    FWatchedPort.inner = FOpener.serial();
    return FWatchedPort.inner ? &FWatchedPort : nullptr;
  };

  FOpener.FStrings = FTraffic.Lines();
  FOpener.FStringsLock = FTraffic.Lock();
  FOpener.logmessage = [this](const std::string& msg, bool adddate) {
    TPortOut* open = FOpener.serial();
    if (!open) {
      FTraffic.logmessage(msg, adddate, nullptr);
      return;
    }
    TOpenPortView view(*open);
    FTraffic.logmessage(msg, adddate, &view);
  };
}

TMainFrm::~TMainFrm() {
  FHost->exitrequest = true;
  FJobs.reset();  // a job still running was told to stop; wait for it
  FOpener.CloseMenuClick();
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
  PropertyButton_ = button("PropertyButton", "Properties", &TMainFrm::PropertyButtonClick);
  DefaultButton_ = button("DefaultButton", "Default Properties", &TMainFrm::DefaultButtonClick);
  LumoOriginButton_ = button("LumoOriginButton", "Lumo Origin", &TMainFrm::LumoOriginButtonClick);
  CutterOriginButton_ = button("CutterOriginButton", "Cutter Origin", &TMainFrm::CutterOriginButtonClick);
  DumpButton_ = button("DumpButton", "dmp", &TMainFrm::DumpButtonClick);
  DumpButton_->hide();
  ManualAddButton_ = button("ManualAddButton", "Set Manual IP", &TMainFrm::ManualAddButtonClick);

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

  // First row: the job commands and the port; second row: the settings
  // the preview follows, then the size line over the version line.
  auto* commands = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{PreviewButton_, PrintButton_, PrinterCB_, PropertyButton_,
                                                    DefaultButton_, ManualAddButton_, DumpButton_})
    commands->addWidget(w);
  commands->addStretch(1);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  for (QLabel* label : {Label1_, Label2_}) {
    // Long size lines are cut at the window's edge instead of widening it.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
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

  Image1_ = new TPreviewView(this);
  Image1_->setMinimumSize(64, 64);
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

  Timer1_ = new QTimer(this);
  Timer1_->setObjectName("Timer1");
  Timer1_->setSingleShot(true);
  Timer1_->setInterval(FFlowDuration);
  connect(Timer1_, &QTimer::timeout, this, &TMainFrm::Timer1Timer);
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

void TMainFrm::SetOriginRadio(TOriginLocation origin) { OriginRadio(origin)->setChecked(true); }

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

void TMainFrm::SetVersions(std::vector<JobActions*> versions) {
  Versions = std::move(versions);
  FWorkIdx = -1;
}

bool TMainFrm::Busy() const { return FJobs->Busy() || Timer1_->isActive(); }

void TMainFrm::SaveSettings() { FSettings.save(); }

// --- start-up and closing ----------------------------------------------------

void TMainFrm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (FFirstTime) FormActivate();
}

void TMainFrm::FormActivate() {
  FFirstTime = false;
  TQtPositionedWindow position(*this);
  SetPosition(position, FSettings.MainPosition());
  FFillingPrinterCB = true;
  PrinterCB_->clear();
  FFillingPrinterCB = false;
  SetOriginRadio(FSettings.OriginLocation());
  (FSettings.MultiPenEnabled() ? ColorOnRg_ : ColorBlackRg_)->setChecked(true);
  SetPortOne();
  PreviewButtonClick();
}

void TMainFrm::closeEvent(QCloseEvent* event) {
  if (FJobs->Busy()) {
    // A running send stops at once; the window closes when the job has
    // returned, so the port is never closed under it.
    FHost->exitrequest = true;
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

void TMainFrm::PrepareProcessors() {
  layout()->activate();  // the preview area has its final size before it is measured
  const TPreviewArea area{0, 0, static_cast<float>(Image1_->width()), static_cast<float>(Image1_->height())};
  FProcessor.previewArea = area;
  FProcessor.previewCanvas = &workerSurface;
  const int index = PrinterCB_->currentIndex();
  FProcessor.selectedPort =
      index >= 0 ? std::optional<std::string>(PrinterCB_->itemText(index).toStdString()) : std::nullopt;
}

void TMainFrm::StartPreviewJob() {
  if (FJobs->Busy()) {
    FPreviewPending = true;
    return;
  }
  PrepareProcessors();
  JobStarting();
  auto accepted = std::make_shared<int>(FWorkIdx);
  const std::vector<JobActions*> versions = Versions;
  const int workidx = FWorkIdx;
  FJobs->Start(
      [versions, workidx, accepted] {
        try {
          if (workidx >= 0) {
            versions[static_cast<std::size_t>(workidx)]->PreviewButtonClick();
            return;
          }
          for (std::size_t i = 0; i < versions.size(); ++i) {
            if (versions[i]->PreviewButtonClick()) {
              *accepted = static_cast<int>(i);
              return;
            }
          }
        } catch (...) {
          // The processors show their own errors; anything else is dropped here.
        }
      },
      [this, accepted] {
        if (FWorkIdx < 0 && *accepted >= 0) FWorkIdx = *accepted;
        JobEnded();
      });
}

void TMainFrm::JobStarting() {
  SetCommandsEnabled(false);
  Image1_->Freeze();
  // The paint handler follows the processor that is tried (or accepted).
  JobActions* painter = Versions.empty() ? nullptr : Versions[static_cast<std::size_t>(std::max(FWorkIdx, 0))];
  Image1_->SetPaintHandler([painter](TDrawSurface& surface) {
    if (painter) painter->Paint(surface);
  });
}

void TMainFrm::JobEnded() {
  Image1_->Thaw();
  SetCommandsEnabled(true);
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
  for (QWidget* w : std::initializer_list<QWidget*>{PreviewButton_, PrintButton_, PrinterCB_, PropertyButton_,
                                                    DefaultButton_, OriginRG_, LumoOriginButton_, CutterOriginButton_,
                                                    DispColorsRG_, ManualAddButton_, DumpButton_})
    w->setEnabled(enabled);
}

TDeliveryResult TMainFrm::TWatchedPort::send_message(const std::string& text) {
  result = inner ? inner->send_message(text) : TDeliveryResult::Failed("no port");
  return *result;
}

// --- cut -----------------------------------------------------------------------

void TMainFrm::PrintButtonClick() {
  if (PrinterCB_->currentIndex() < 0) {
    FHost->ShowMessage(kSelectPortMessage);
    FLastCut = TCutOutcome::CO_NoPort;
    return;
  }
  if (FJobs->Busy()) return;
  PrepareProcessors();
  JobStarting();
  FHost->canceled = false;
  if (FProgress) {
    FProgress->SetOnCancel([this] {
      // Stops the running send through its stop flag; the port is closed
      // when the cut has returned.
      FHost->canceled = true;
    });
  }
  FWatchedPort = TWatchedPort();
  auto accepted = std::make_shared<int>(-1);
  auto outcome = std::make_shared<TCutOutcome>(TCutOutcome::CO_NotRun);
  const std::vector<JobActions*> versions = Versions;
  const int workidx = FWorkIdx;
  JobProcessor* processor = &FProcessor;
  FJobs->Start(
      [versions, workidx, accepted, outcome, processor] {
        try {
          if (workidx >= 0) {
            if (versions[static_cast<std::size_t>(workidx)]->PrintButtonClick()) *accepted = workidx;
          } else {
            for (std::size_t i = 0; i < versions.size(); ++i) {
              if (versions[i]->PrintButtonClick()) {
                *accepted = static_cast<int>(i);
                break;
              }
            }
          }
        } catch (...) {
          *accepted = -1;
        }
        *outcome = processor->LastCutOutcome();
      },
      [this, accepted, outcome] {
        FLastCut = *outcome;
        if (FProgress) FProgress->SetOnCancel({});
        CloseMenuClick();  // the send has returned: the port can go
        FHost->canceled = false;
        const std::optional<TDeliveryResult> sent = FWatchedPort.result;
        FWatchedPort = TWatchedPort();
        if (*accepted >= 0) {
          if (FWorkIdx < 0) FWorkIdx = *accepted;
          FCloseWhenIdle = true;  // a successful cut ends the program
        }
        JobEnded();
        // Said over the window as it now is: the cut's preview, the commands back.
        if (sent && !sent->Delivered() && *accepted < 0)
          FHost->ShowMessage("The cut did not reach " + FSelection.port + " whole: " + sent->reason);
      });
}

void TMainFrm::DumpButtonClick() {
  if (FWorkIdx < 0) {
    FHost->ShowMessage(kUsePreviewFirst);
    return;
  }
  if (FJobs->Busy()) return;
  Versions[static_cast<std::size_t>(FWorkIdx)]->dumpButtonClick();
}

// --- settings commands -------------------------------------------------------

void TMainFrm::PropertyButtonClick() {
  const std::initializer_list<QWidget*> controls{PropertyButton_, DefaultButton_, PrintButton_, PreviewButton_,
                                                 PrinterCB_};
  for (QWidget* w : controls) w->setEnabled(false);
  struct TEnableAgain {
    std::initializer_list<QWidget*> controls;
    ~TEnableAgain() {
      for (QWidget* w : controls) w->setEnabled(true);
    }
  } enableAgain{controls};
  // The dialog writes the record and the units only on OK.
  if (ShowPropertiesDialog(this, FSettings)) {
    FSettings.SetDevPresent(true);
    SaveSettings();
    // The record holds the multiple-pen switch the colour buttons show.
    (FSettings.MultiPenEnabled() ? ColorOnRg_ : ColorBlackRg_)->setChecked(true);
  }
  PreviewButtonClick();
}

void TMainFrm::DefaultButtonClick() {
  FSettings.SetDevPresent(false);
  FSettings.DefaultProperties();
  PropertyButtonClick();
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
  FJobs->Start([this] { FSelection.SetPortOne(FPortList, FSettings); },
               [this] {
                 FillPrinterCB();
                 JobEnded();
               });
}

void TMainFrm::FillPrinterCB() {
  FFillingPrinterCB = true;
  PrinterCB_->clear();
  for (const std::string& text : FSelection.PrinterCB.Texts()) PrinterCB_->addItem(QString::fromStdString(text));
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

void TMainFrm::OpenMenuClick() {
  FOpener.port = FSelection.port;
  FOpener.OpenMenuClick(false);
}

void TMainFrm::CloseMenuClick() { FOpener.CloseMenuClick(); }
