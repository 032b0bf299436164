// OrvexPrintMac [--settings FILE] [--query ADDRESS[:PORT]]... [FILE]: the
// desktop app. Shows the preview of the vertex file the drawing program's
// export script wrote (default /tmp/DivEduro.tmp), or of an SVG drawing, and
// cuts it.
#include <algorithm>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "desktop/application.h"
#include "desktop/desktop_app.h"
#include "desktop/startup_options.h"
#include "settings/log.h"

int main(int argc, char** argv) {
  InitLogLocation(ExecutablePath(argc > 0 ? argv[0] : "OrvexPrintMac"));
  // Qt takes its own options (-platform ...) out of argv first.
  OrvexApplication app(argc, argv);
  StartupOptions options;
  try {
    options = ParseStartupOptions(std::vector<std::string>(argv + 1, argv + std::max(argc, 1)));
  } catch (const std::exception& e) {
    std::cerr << "OrvexPrintMac: " << e.what() << "\n" << kStartupUsage << "\n";
    return 2;
  }
  if (options.help) {
    std::cout << kStartupUsage << "\n";
    return 0;
  }
  DesktopApp desktop(options, ExecutablePath(argc > 0 ? argv[0] : "OrvexPrintMac"));
  desktop.Show();
  return app.exec();
}
