// Where the desktop app finds its material-flow pictures: beside the program
// in a build tree, in the installed data folder otherwise, or in a macOS app
// bundle's resources.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "desktop/material_flow.h"
#include "support/temp_dir.h"

namespace {

TEST(MaterialFlow, PicturesAreFoundBesideTheProgramOrInTheInstalledDataFolder) {
  TempDir dir;
  const std::string bin = dir.File("usr/bin");
  const std::string share = dir.File("usr/share/orvexprint");
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(share);

  EXPECT_EQ(MaterialFlowFolder(bin), bin) << "nowhere: the program's folder, whose picture is then missing";

  WriteWholeFile(MaterialFlowFileName(share, OlUl), "BM");
  EXPECT_EQ(MaterialFlowFolder(bin), bin + "/../share/orvexprint");
  EXPECT_EQ(MaterialFlowFileName(MaterialFlowFolder(bin), OlLr),
            bin + "/../share/orvexprint/MaterialFlow lr.bmp");

  WriteWholeFile(MaterialFlowFileName(bin, OlUl), "BM");
  EXPECT_EQ(MaterialFlowFolder(bin), bin) << "a build tree's own pictures come first";
}

TEST(MaterialFlow, AnAppBundleFindsThePicturesInItsResources) {
  TempDir dir;
  const std::string macos = dir.File("OrvexPrintMac.app/Contents/MacOS");
  const std::string resources = dir.File("OrvexPrintMac.app/Contents/Resources");
  std::filesystem::create_directories(macos);
  std::filesystem::create_directories(resources);
  WriteWholeFile(MaterialFlowFileName(resources, OlUl), "BM");
  EXPECT_EQ(MaterialFlowFolder(macos), macos + "/../Resources");
}

}  // namespace
