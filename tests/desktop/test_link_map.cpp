#include <gtest/gtest.h>

#include <string>

#include "desktop/link_map.h"
#include "support/temp_dir.h"

namespace {

// A link map as the linker writes it: routines in ascending address order
// after "Publics by Value", addresses in characters 7 to 14, names from 22.
const std::string kMap =
    "Start of the map\n"
    "  Address             Publics by Value\r\n"
    "\r\n"
    " 0001:00000000       Skipped.WithTheHeading\r\n"
    " 0001:00001000       Unit1.First\n"
    " 0001:00002000       TExceptionReportForm.FormCreate\n"
    " 0001:0000zz00       Broken.Line\n"
    " 0001:00003000       Unit1.Third\n"
    " 0001:00004000       Unit1.Last\n"
    " 0002:00000000       Data.Start\n";

TEST(LinkMap, NamesTheRoutineHoldingAnAddress) {
  LinkMap map;
  map.SetText(kMap);
  // The program is loaded at 0x500000: the window's creation (0x2000 in the
  // map) was reached 8 bytes into it.
  map.SetAnchor(0x502000 + 8);
  struct Case {
    std::uintptr_t address;
    std::string name;
  } cases[] = {
      {0x501000 + 0x10, "    Unit1.First + $10"},
      {0x502000 + 0x8, "    TExceptionReportForm.FormCreate + $8"},
      {0x503000 + 0xABC, "    Unit1.Third + $ABC"},  // the unreadable line does not end the walk
      {0x400000, ""},                                // below the program
      {0x504000 + 0x10, ""},                         // past the last routine
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(map.Lookup(c.address), c.name);
  }
}

TEST(LinkMap, AMissingMapNamesNothing) {
  TempDir dir;
  LinkMap map;
  map.Load(dir.File("absent.map"));
  EXPECT_TRUE(map.Empty());
  EXPECT_EQ(map.Lookup(0x1234), "");
  EXPECT_EQ(LinkMapFileName("/opt/orvex/OrvexPrintMac"), "/opt/orvex/OrvexPrintmap");
}

}  // namespace
