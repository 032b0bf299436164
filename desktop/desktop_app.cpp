#include "desktop/desktop_app.h"

#include <QGuiApplication>
#include <QScreen>
#include <optional>

#include "app/port_list.h"
#include "comm/lan/cutter_discovery.h"
#include "desktop/exception_window.h"
#include "desktop/main_window.h"
#include "desktop/material_flow.h"
#include "desktop/message_window.h"
#include "desktop/progress_window.h"
#include "settings/app_settings.h"
#include "settings/log.h"

namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

TDesktopApp::TDesktopApp(const TStartupOptions& options, const std::string& programPath) {
  // The window position is kept on this screen.
  std::optional<TScreenSize> screen;
  if (const QScreen* primary = QGuiApplication::primaryScreen())
    screen = TScreenSize{primary->geometry().width(), primary->geometry().height()};
  FSettings = std::make_unique<AppSettings>(options.settingsFile, screen);
  FSettings->load();
  if (!FSettings->LoadProblem().empty())
    logout().AddToLog("settings file \"" + options.settingsFile + "\": " + FSettings->LoadProblem() +
                          "; using the defaults",
                      true, true);
  FSettings->FFileName = options.vertexFile;

  FUsb = std::make_unique<TUsbList>();
  if (options.discovery) {
    FDiscovery = options.queryTargets.empty()
                     ? std::make_unique<CutterDiscovery>()
                     : std::make_unique<CutterDiscovery>(options.queryTargets, options.replyPort);
  }
  FPortList = std::make_unique<TPortList>(*FUsb, FDiscovery.get(), FSettings->manualports);

  FMainFrm = std::make_unique<TMainFrm>(
      TMainFrmParts{*FSettings, *FPortList, MaterialFlowFolder(FolderOf(programPath)), nullptr});
  FExceptionReportForm = std::make_unique<TExceptionReportForm>(programPath);
  SetExceptionReportForm(FExceptionReportForm.get());
  FNoWaitForm = std::make_unique<TNoWaitForm>();
  // Shown over the main window, its owner; deleted here, before the main window.
  FProgressFrm = std::make_unique<TProgressFrm>(FMainFrm.get());
  FMainFrm->SetProgressWindow(FProgressFrm.get());
}

TDesktopApp::~TDesktopApp() {
  // The progress window before the main window, whose child it is on screen.
  FMainFrm->SetProgressWindow(nullptr);
  FProgressFrm.reset();
  // The main window goes next: it waits for a running job, which may still report.
  FMainFrm.reset();
  SetExceptionReportForm(nullptr);
}

void TDesktopApp::Show() {
  FMainFrm->show();
}
