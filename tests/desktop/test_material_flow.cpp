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
  TTempDir dir;
  const std::string bin = dir.file("usr/bin");
  const std::string share = dir.file("usr/share/orvexprint");
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(share);

  EXPECT_EQ(MaterialFlowFolder(bin), bin) << "nowhere: the program's folder, whose picture is then missing";

  WriteWholeFile(MaterialFlowFileName(share, OL_UL), "BM");
  EXPECT_EQ(MaterialFlowFolder(bin), bin + "/../share/orvexprint");
  EXPECT_EQ(MaterialFlowFileName(MaterialFlowFolder(bin), OL_LR),
            bin + "/../share/orvexprint/MaterialFlow lr.bmp");

  WriteWholeFile(MaterialFlowFileName(bin, OL_UL), "BM");
  EXPECT_EQ(MaterialFlowFolder(bin), bin) << "a build tree's own pictures come first";
}

TEST(MaterialFlow, AnAppBundleFindsThePicturesInItsResources) {
  TTempDir dir;
  const std::string macos = dir.file("OrvexPrintMac.app/Contents/MacOS");
  const std::string resources = dir.file("OrvexPrintMac.app/Contents/Resources");
  std::filesystem::create_directories(macos);
  std::filesystem::create_directories(resources);
  WriteWholeFile(MaterialFlowFileName(resources, OL_UL), "BM");
  EXPECT_EQ(MaterialFlowFolder(macos), macos + "/../Resources");
}

}  // namespace
