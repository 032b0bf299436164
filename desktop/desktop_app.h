#pragma once
// The desktop app as the program entry builds it: the settings, the port
// list and its sources, and the windows in their start-up order (main
// window, exception window, message window, progress window; the properties
// dialog and the port list window are made when they are opened).

#include <memory>
#include <string>

#include "desktop/startup_options.h"

class AppSettings;
class CutterDiscovery;
class ExceptionReportWindow;
class MainWindow;
class NoWaitWindow;
class PortListModel;
class ProgressWindow;
class UsbList;

class DesktopApp {
 public:
  // programPath: the running program (its folder holds the material-flow
  // pictures and the optional link map).
  DesktopApp(const StartupOptions& options, const std::string& programPath);
  ~DesktopApp();
  DesktopApp(const DesktopApp&) = delete;
  DesktopApp& operator=(const DesktopApp&) = delete;

  // Shows the main window; its first activation fills the ports and runs the preview.
  void Show();

  AppSettings& Settings() { return *settings_; }
  MainWindow& MainFrm() { return *mainFrm_; }
  ExceptionReportWindow& ExceptionReportForm() { return *exceptionReportForm_; }
  NoWaitWindow& NoWaitForm() { return *noWaitForm_; }
  ProgressWindow& ProgressFrm() { return *progressFrm_; }
  PortListModel& PortList() { return *portList_; }

 private:
  std::unique_ptr<AppSettings> settings_;
  std::unique_ptr<UsbList> usb_;
  std::unique_ptr<CutterDiscovery> discovery_;
  std::unique_ptr<PortListModel> portList_;
  std::unique_ptr<MainWindow> mainFrm_;
  std::unique_ptr<ExceptionReportWindow> exceptionReportForm_;
  std::unique_ptr<NoWaitWindow> noWaitForm_;
  std::unique_ptr<ProgressWindow> progressFrm_;
};
