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

DesktopApp::DesktopApp(const StartupOptions& options, const std::string& programPath) {
  // The window position is kept on this screen.
  std::optional<ScreenSize> screen;
  if (const QScreen* primary = QGuiApplication::primaryScreen())
    screen = ScreenSize{primary->geometry().width(), primary->geometry().height()};
  settings_ = std::make_unique<AppSettings>(options.settingsFile, screen);
  settings_->Load();
  if (!settings_->LoadProblem().empty())
    Logout().AddToLog("settings file \"" + options.settingsFile + "\": " + settings_->LoadProblem() +
                          "; using the defaults",
                      true, true);
  settings_->vertexFileName = options.vertexFile;

  usb_ = std::make_unique<UsbList>();
  if (options.discovery) {
    discovery_ = options.queryTargets.empty()
                     ? std::make_unique<CutterDiscovery>()
                     : std::make_unique<CutterDiscovery>(options.queryTargets, options.replyPort);
  }
  portList_ = std::make_unique<PortListModel>(*usb_, discovery_.get(), settings_->manualports);

  mainFrm_ = std::make_unique<MainWindow>(
      MainFrmParts{*settings_, *portList_, MaterialFlowFolder(FolderOf(programPath)), nullptr});
  exceptionReportForm_ = std::make_unique<ExceptionReportWindow>(programPath);
  SetExceptionReportForm(exceptionReportForm_.get());
  noWaitForm_ = std::make_unique<NoWaitWindow>();
  // Shown over the main window, its owner; deleted here, before the main window.
  progressFrm_ = std::make_unique<ProgressWindow>(mainFrm_.get());
  mainFrm_->SetProgressWindow(progressFrm_.get());
}

DesktopApp::~DesktopApp() {
  // The progress window before the main window, whose child it is on screen.
  mainFrm_->SetProgressWindow(nullptr);
  progressFrm_.reset();
  // The main window goes next: it waits for a running job, which may still report.
  mainFrm_.reset();
  SetExceptionReportForm(nullptr);
}

void DesktopApp::Show() {
  mainFrm_->show();
}
