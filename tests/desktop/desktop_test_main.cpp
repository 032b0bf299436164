// The desktop tests' main: real widgets on Qt's offscreen platform (unless a
// platform is named), one application object for the whole run.
#include <gtest/gtest.h>

#include <cstdlib>

#include "desktop/application.h"

// Qt is not built with the sanitizers: ThreadSanitizer cannot see the locks
// inside its event queue, and Qt keeps some allocations for the whole
// process. Reports whose stacks run through Qt's own code are left out; the
// app's own shared state is guarded by its own (instrumented) locks.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt6Core.so.6\n"
         "called_from_lib:libQt6Gui.so.6\n"
         "called_from_lib:libQt6Widgets.so.6\n";
}

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\n"
         "leak:libQt6Core\n"
         "leak:libQt6Gui\n"
         "leak:libQt6Widgets\n"
         "leak:libdbus\n";
}

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  OrvexApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
