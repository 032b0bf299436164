// orvex-desktop-tour: starts the desktop app as OrvexPrintMac does (same
// windows, same start-up) and walks through it like a user, saving a PNG of
// each window on the way, for review. Run it on a display (Xvfb will do):
//
//   orvex-desktop-tour --out DIR --settings FILE [--query ADDRESS:PORT --reply-port N]
//                      [--manual-port NAME]... [--cut-port NAME --long-job FILE] [--svg FILE]
//                      [--main-only | --properties-only] VERTEXFILE
//
// --main-only saves the main window after the first preview and stops;
// --properties-only saves the whole screen with the properties dialog over
// the main window and stops (to see that it fits a small screen).
// Otherwise it also saves the window after Open of --svg, the properties
// dialog (inches, centimetres), the
// port list window after a network search, the exception window, the
// progress window during a send to --cut-port of --long-job (then canceled)
// and the main window after that failed cut.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "desktop/application.h"
#include "desktop/desktop_app.h"
#include "desktop/exception_window.h"
#include "desktop/main_window.h"
#include "desktop/port_list_window.h"
#include "desktop/progress_window.h"
#include "desktop/properties_dialog.h"
#include "desktop/qt_host.h"
#include "desktop/startup_options.h"
#include "settings/app_settings.h"
#include "settings/log.h"

namespace {

struct TourOptions {
  std::string out = ".";
  std::string cutPort;
  std::string longJob;
  std::vector<std::string> manualPorts;  // added to the settings' manual addresses
  std::string svg;
  bool mainOnly = false;
  bool propertiesOnly = false;
  std::vector<std::string> appArgs;  // handed to the app's own option reader
};

TourOptions ParseTourOptions(int argc, char** argv) {
  TourOptions t;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--out")
      t.out = value();
    else if (arg == "--cut-port")
      t.cutPort = value();
    else if (arg == "--long-job")
      t.longJob = value();
    else if (arg == "--manual-port")
      t.manualPorts.push_back(value());
    else if (arg == "--svg")
      t.svg = value();
    else if (arg == "--main-only")
      t.mainOnly = true;
    else if (arg == "--properties-only")
      t.propertiesOnly = true;
    else if (arg == "--settings" || arg == "--query" || arg == "--reply-port") {
      t.appArgs.push_back(arg);
      t.appArgs.push_back(value());
    } else {
      t.appArgs.push_back(arg);
    }
  }
  return t;
}

void Wait(const std::function<bool()>& condition, int timeoutMs, const char* what) {
  if (!QTest::qWaitFor(condition, timeoutMs))
    throw std::runtime_error(std::string("timed out waiting for ") + what);
}

void Save(const QPixmap& picture, const std::string& file) {
  if (!picture.save(QString::fromStdString(file), "PNG")) throw std::runtime_error("cannot write " + file);
  std::printf("screenshot: %s\n", file.c_str());
}

// The whole screen: windows and the message boxes over them.
QPixmap Screen() {
  return QGuiApplication::primaryScreen()->grabWindow(0);
}

// The screen where window stands, with whatever lies over it (a message box).
QPixmap OnScreen(const QWidget& window) {
  const QPixmap screen = Screen();
  // The picture counts device pixels, the window's place logical ones.
  const qreal ratio = screen.devicePixelRatio();
  const QRect place = window.frameGeometry();
  return screen.copy(QRectF(QPointF(place.topLeft()) * ratio, QSizeF(place.size()) * ratio).toAlignedRect());
}

// Runs action, which opens a modal window; body runs inside that window's
// own event loop once it is up, and the window is closed afterwards.
void WithModal(const std::function<void()>& action, const std::function<void(QWidget&)>& body) {
  bool done = false;
  std::string failure;
  QTimer poll;
  poll.setInterval(50);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    poll.stop();
    try {
      QTest::qWait(300);
      body(*modal);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
    done = true;
  });
  poll.start();
  QTimer::singleShot(0, action);
  Wait([&] { return done; }, 120000, "the modal window to close");
  if (!failure.empty()) throw std::runtime_error(failure);
}

void Tour(DesktopApp& app, const TourOptions& t) {
  MainWindow& main = app.MainFrm();
  const std::string out = t.out + "/";
  app.Show();
  // The port list is filled after the first preview, on the same worker.
  Wait([&] { return !main.Busy() && main.WorkIdx() >= 0 && main.PrinterCB()->count() > 0; }, 60000,
       "the first preview and the list of ports");
  QTest::qWait(300);
  Save(main.grab(), out + "main-window.png");
  if (t.mainOnly) return;
  if (t.propertiesOnly) {
    WithModal([&] { main.PropertyButtonClick(); },
              [&](QWidget&) { Save(Screen(), out + "properties-on-the-screen.png"); });
    return;
  }

  // Open... of an SVG drawing: its preview, its name in the caption.
  if (!t.svg.empty()) {
    if (!main.OpenJobFile(t.svg)) throw std::runtime_error("the app did not open " + t.svg);
    Wait([&] { return !main.Busy(); }, 60000, "the preview of the opened drawing");
    QTest::qWait(300);
    Save(OnScreen(main), out + "main-window-open-svg.png");
  }

  // Properties in inches, then in centimetres (Units switches at once).
  WithModal([&] { main.PropertyButtonClick(); },
            [&](QWidget& dialog) {
              auto& properties = dynamic_cast<PropertiesDialog&>(dialog);
              QComboBox* units = properties.List("Units");
              if (!units) throw std::runtime_error("no Units list");
              units->setCurrentIndex(0);
              QTest::qWait(200);
              Save(properties.grab(), out + "properties-inches.png");
              units->setCurrentIndex(1);
              QTest::qWait(200);
              Save(properties.grab(), out + "properties-centimetres.png");
            });
  Wait([&] { return !main.Busy(); }, 60000, "the preview after Properties");

  // The port list window with a search of the networks named on the command line.
  WithModal([&] { main.ManualAddButtonClick(); },
            [&](QWidget& dialog) {
              auto& ports = dynamic_cast<PortListWindow&>(dialog);
              Wait([&] { return !ports.Searching(); }, 30000, "the first search");
              ports.RefreshButtonClick();
              Wait([&] { return !ports.Searching(); }, 30000, "the network search");
              QTest::qWait(200);
              Save(ports.grab(), out + "port-list.png");
            });
  Wait([&] { return !main.Busy(); }, 60000, "the port list to be filled again");

  // The exception window as a worker's report brings it up.
  main.Host().ReportException("TCommThread.execute", "Error reading from serial port");
  Wait([&] { return app.ExceptionReportForm().isVisible(); }, 5000, "the exception window");
  Save(app.ExceptionReportForm().grab(), out + "exception-window.png");
  app.ExceptionReportForm().MoreButtonClick();
  QTest::qWait(200);
  Save(app.ExceptionReportForm().grab(), out + "exception-window-details.png");
  app.ExceptionReportForm().IgnoreButtonClick();

  if (t.cutPort.empty() || t.longJob.empty()) return;
  // A long send, its progress, Cancel, and the window after the failed cut.
  const int index = main.PrinterCB()->findText(QString::fromStdString(t.cutPort));
  if (index < 0) throw std::runtime_error("no port " + t.cutPort + " in the list");
  main.PrinterCB()->setCurrentIndex(index);
  // Message boxes are answered here: the long job's warnings after its
  // preview are closed, the message after the canceled send photographed.
  bool sawFailure = false;
  bool cutting = false;
  const std::function<void()> stepAside = main.Host().beforeDialog;
  main.Host().beforeDialog = [&] {
    if (stepAside) stepAside();
    const bool failure = cutting;
    QTimer::singleShot(500, [&, failure] {
      if (failure) Save(OnScreen(main), out + "main-window-failed-cut.png");
      if (QWidget* box = QApplication::activeModalWidget()) box->close();
      sawFailure = sawFailure || failure;
    });
  };
  if (!main.OpenJobFile(t.longJob)) throw std::runtime_error("the app did not open " + t.longJob);
  Wait([&] { return !main.Busy() && !QApplication::activeModalWidget(); }, 60000,
       "the preview of the long job");
  QTest::qWait(600);
  cutting = true;
  QTest::mouseClick(main.PrintButton(), Qt::LeftButton);
  ProgressWindow& progress = app.ProgressFrm();
  // Bytes, rate and time left are known once the cutter has acknowledged some.
  // Photographed once the rate has settled, not on the first blocks.
  Wait(
      [&] {
        return progress.isVisible() && progress.BarValue() >= 15 &&
               progress.TransferLabel()->text().contains("left");
      },
      60000, "the send to get going");
  Save(progress.grab(), out + "progress-window.png");
  QTest::mouseClick(progress.CancelButton(), Qt::LeftButton);
  Wait([&] { return !main.Busy() && sawFailure; }, 60000, "the canceled cut");
  main.Host().beforeDialog = stepAside;
}

}  // namespace

int main(int argc, char** argv) {
  InitLogLocation(ExecutablePath(argv[0]));
  OrvexApplication qapp(argc, argv);
  try {
    const TourOptions t = ParseTourOptions(argc, argv);
    DesktopApp app(ParseStartupOptions(t.appArgs), ExecutablePath(argv[0]));
    for (const std::string& port : t.manualPorts) app.Settings().manualports.push_back(port);
    Tour(app, t);
    app.MainFrm().hide();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvex-desktop-tour: %s\n", e.what());
    return 1;
  }
  return 0;
}
