// The desktop tests' main: real widgets on Qt's offscreen platform (unless a
// platform is named), one application object for the whole run.
#include <gtest/gtest.h>

#include <cstdlib>

#include "desktop/application.h"

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  TOrvexApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
