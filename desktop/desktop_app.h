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
class TExceptionReportForm;
class TMainFrm;
class TNoWaitForm;
class TPortList;
class TProgressFrm;
class TUsbList;

class TDesktopApp {
 public:
  // programPath: the running program (its folder holds the material-flow
  // pictures and the optional link map).
  TDesktopApp(const TStartupOptions& options, const std::string& programPath);
  ~TDesktopApp();
  TDesktopApp(const TDesktopApp&) = delete;
  TDesktopApp& operator=(const TDesktopApp&) = delete;

  // Shows the main window; its first activation fills the ports and runs the preview.
  void Show();

  AppSettings& Settings() { return *FSettings; }
  TMainFrm& MainFrm() { return *FMainFrm; }
  TExceptionReportForm& ExceptionReportForm() { return *FExceptionReportForm; }
  TNoWaitForm& NoWaitForm() { return *FNoWaitForm; }
  TProgressFrm& ProgressFrm() { return *FProgressFrm; }
  TPortList& PortList() { return *FPortList; }

 private:
  std::unique_ptr<AppSettings> FSettings;
  std::unique_ptr<TUsbList> FUsb;
  std::unique_ptr<CutterDiscovery> FDiscovery;
  std::unique_ptr<TPortList> FPortList;
  std::unique_ptr<TMainFrm> FMainFrm;
  std::unique_ptr<TExceptionReportForm> FExceptionReportForm;
  std::unique_ptr<TNoWaitForm> FNoWaitForm;
  std::unique_ptr<TProgressFrm> FProgressFrm;
};
