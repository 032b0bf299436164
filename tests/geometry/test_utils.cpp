/*
 * Exercises the long double point, rectangle and vector records, rounding ties to even, fitting
 * one rectangle into another, and number text in both directions. ExtToStr output is checked
 * against C printf through PrintfReference, which needs the process to stay in the "C" locale.
 * CommaLocale changes the locale only inside its own scope and sets the C locale back to "C" when
 * it ends. StrToExt reports unreadable input two ways: through StrToExtFailed, read after each
 * call, and as a log line, which the fixture sends to a temporary folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale>
#include <random>
#include <string>
#include <vector>

#include "geometry/precision.h"
#include "geometry/utils.h"
#include "settings/form_position.h"
#include "settings/log.h"
#include "settings/time_text.h"
#include "support/temp_dir.h"

namespace {

// What C's printf makes of the pattern, trimmed as ExtToStr trims. Only valid
// in the "C" locale, which the tests keep unless they switch it themselves.
// The text goes into a buffer of fixed size first: sized by a measuring call,
// the buffer looks one byte long to GCC 12, which then warns of truncation.
std::string PrintfReference(const char* pattern, long double value, int decimals) {
  // The patterns use '*', so decimals comes before the value and fills the field precision. When
  // snprintf reports a text longer than 256 bytes, as 100000 decimals need, the buffer grows to
  // that length plus the terminator and the text is made again. A negative size, meaning failure,
  // gives an empty string.
  std::vector<char> text(256);
  int size = std::snprintf(text.data(), text.size(), pattern, decimals, value);
  if (size >= static_cast<int>(text.size())) {
    text.resize(static_cast<std::size_t>(size) + 1);
    size = std::snprintf(text.data(), text.size(), pattern, decimals, value);
  }
  return TrimTrailing(std::string(text.data(), static_cast<std::size_t>(std::max(size, 0))));
}

TEST(ExtendedRecords, RectangleSizesAndCorners) {
  // Corners are given as left, top, right, bottom, so the width is 11 - 1 = 10. SetBottomRight
  // then moves only the far corner, giving 20 - 1 = 19 by 30 - 2 = 28.
  ExtendedRect r = MakeExtendedRect(1, 2, 11, 7);
  EXPECT_EQ(r.Width(), 10);
  EXPECT_EQ(r.Height(), 5);
  EXPECT_EQ(r.TopLeft().x, 1);
  EXPECT_EQ(r.TopLeft().y, 2);
  EXPECT_EQ(r.BottomRight().x, 11);
  EXPECT_EQ(r.BottomRight().y, 7);
  r.SetBottomRight(MakeExtendedPoint(20, 30));
  EXPECT_EQ(r.Width(), 19);
  EXPECT_EQ(r.Height(), 28);
}

TEST(ExtendedRecords, VectorArithmetic) {
  const ExtendedVector a = MakeExtendedVector(MakeExtendedPoint(4, 6), 1);
  const ExtendedVector b{1, 2, 7};
  // Only x and y are subtracted: d keeps the w of 1 from a although b holds 7. Norm is the squared
  // length, 3*3 + 4*4 = 25.
  const ExtendedVector d = a - b;
  EXPECT_EQ(d.x, 3);
  EXPECT_EQ(d.y, 4);
  EXPECT_EQ(d.w, 1);
  EXPECT_EQ(d.Norm(), 25);
  EXPECT_EQ(d.Length(), 5);

  // Building a vector narrows to double.
  const ExtendedVector narrow = MakeExtendedVector(MakeExtendedPoint(0.1L, 0), 1);
  EXPECT_EQ(narrow.x, 0.1);
}

TEST(ExtendedRecords, DoublePointWidens) {
  const ExtendedPoint p = MakeExtendedPoint(DoublePoint{0.1, -2.5});
  // Compared against 0.1 widened from double, which differs from the long double literal 0.1L.
  EXPECT_EQ(p.x, static_cast<long double>(0.1));
  EXPECT_EQ(p.y, -2.5L);
}

TEST(ExtendedRecords, OffsetNeedsARectangle) {
  EXPECT_FALSE(OffsetExtendedRect(nullptr, 1, 1));
  ExtendedRect r = MakeExtendedRect(0, 0, 1, 1);
  EXPECT_TRUE(OffsetExtendedRect(&r, 2, -3));
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.right, 3);
  EXPECT_EQ(r.top, -3);
  EXPECT_EQ(r.bottom, -2);
}

TEST(ExtendedRecords, RoundToEven) {
  const std::vector<std::pair<long double, long double>> cases = {{0.5L, 0},  {1.5L, 2},   {2.5L, 2},
                                                                  {-0.5L, 0}, {-1.5L, -2}, {-2.5L, -2},
                                                                  {2.4L, 2},  {2.6L, 3},   {-2.6L, -3}};
  for (const auto& [value, rounded] : cases)
    EXPECT_EQ(RoundToEven(value), rounded) << static_cast<double>(value);
}

TEST(RectangleFit, CentresWithHalfOffsetsRoundedToEven) {
  // Leftover widths 7 and 5 give halves 3.5 and 2.5: both round to even.
  ExtendedRect r = MakeExtendedRect(100, 100, 103, 105);
  // r is 3 by 5 and is moved in place into 10..20 by 20..30. Half of the 7 left over is 3.5, which
  // rounds to 4, so left = 14. Half of 5 is 2.5, which rounds to 2, so top = 22.
  const ExtendedRect moved = ExtendedRectCenter(r, MakeExtendedRect(10, 20, 20, 30));
  EXPECT_EQ(r.left, 14);
  EXPECT_EQ(r.right, 17);
  EXPECT_EQ(r.top, 22);
  EXPECT_EQ(r.bottom, 27);
  EXPECT_EQ(moved.left, r.left);
}

TEST(RectangleFit, LargerRectangleShrinksBySizeRatio) {
  ExtendedRect r = MakeExtendedRect(10, 10, 210, 110);  // 200 x 100
  // The ratio is the larger of 200 / 100 and 100 / 100, so 2. The rectangle shrinks to 100 x 50
  // and is centred at top = (100 - 50) / 2 = 25.
  const long double ratio = r.Fit(MakeExtendedRect(0, 0, 100, 100));
  EXPECT_EQ(ratio, 2);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 100);
  EXPECT_EQ(r.top, 25);
  EXPECT_EQ(r.bottom, 75);
}

TEST(RectangleFit, SmallerRectangleKeepsItsSize) {
  ExtendedRect r = MakeExtendedRect(-5, -5, 5, 15);  // 10 x 20
  // The ratio is reported as 20 / 100 = 0.2, but the size stays 10 x 20. Centring gives left = 100
  // + 90 / 2 = 145 and top = 200 + 80 / 2 = 240.
  const long double ratio = r.Fit(MakeExtendedRect(100, 200, 200, 300));
  EXPECT_EQ(ratio, static_cast<long double>(0.2f));
  EXPECT_EQ(r.left, 145);
  EXPECT_EQ(r.top, 240);
  EXPECT_EQ(r.Width(), 10);
  EXPECT_EQ(r.Height(), 20);
}

TEST(RectangleFit, RatioIsRoundedToSinglePrecision) {
  ExtendedRect r = MakeExtendedRect(0, 0, 1, 1);
  // The ratio passes through float, so 1/3 comes back as the float nearest to it.
  EXPECT_EQ(r.Fit(MakeExtendedRect(0, 0, 3, 3)), static_cast<long double>(1.0f / 3.0f));
}

TEST(RectangleFit, EmptyBoundsLeaveTheRectangle) {
  ExtendedRect r = MakeExtendedRect(1, 2, 3, 4);
  EXPECT_EQ(r.Fit(MakeExtendedRect(0, 0, 0, 50)), 1);
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.bottom, 4);
}

TEST(RectangleFit, HugeRatioSaturatesInsteadOfOverflowing) {
  ExtendedRect r = MakeExtendedRect(0, 0, 1e300L, 1);
  // 1e300 / 1e-30 = 1e330 lies beyond float range and comes back as infinity.
  EXPECT_TRUE(std::isinf(r.Fit(MakeExtendedRect(0, 0, 1e-30L, 1))));
}

TEST(ExtToStrFixed, Examples) {
  struct Case {
    long double value;
    int decimals;
    const char* text;
  };
  // Values that round to zero, and NaN, print "0" without a sign. Trailing zeros go only after a
  // decimal point.
  const std::vector<Case> cases = {
      {1.23456L, 4, "1.2346"},
      {-2, 4, "-2"},
      {5e-11L, 4, "0"},
      {-5e-11L, 4, "0"},
      {1.5L, 4, "1.5"},
      {2, 4, "2"},
      {0.00004L, 4, "0"},
      {120, 0, "120"},  // zeros only go when a point is there
      {100, 2, "100"},
      {2.5L, 0, "2"},  // exact ties go to even, as printf does
      {0.125L, 2, "0.12"},
      {1234567.891L, 2, "1234567.89"},
      {std::numeric_limits<long double>::quiet_NaN(), 3, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtToStr(c.value, c.decimals), c.text) << c.text;
}

TEST(ExtToStrFixed, ClampsToPlusMinusOneE100) {
  // Anything from 1e100 up prints the same text as 1e100, and so does infinity; negative infinity
  // prints the same with a minus sign.
  const std::string top = ExtToStr(1e100L, 4);
  EXPECT_EQ(top.size(), 100u);
  EXPECT_EQ(ExtToStr(1e200L, 4), top);
  EXPECT_EQ(ExtToStr(std::numeric_limits<long double>::infinity(), 4), top);
  EXPECT_EQ(ExtToStr(-std::numeric_limits<long double>::infinity(), 4), "-" + top);
}

TEST(ExtToStrFixed, NegativeDecimalsCannotBeFormatted) {
  EXPECT_EQ(ExtToStr(1.5L, -1), "****");
}

TEST(ExtToStrFixed, MatchesPrintfForEveryDecimalsCount) {
  // Each value is formatted at every count in the list and compared with "%18.*Lf" after the same
  // trimming, so the padding to 18 columns never shows.
  const std::vector<long double> values = {0.1L, static_cast<long double>(0.1), -1.0L / 3, 2.0L / 3, 1e-10L,
                                           1.0000001e-10L, 123456789.987654321L, 1e30L, -7.5L, 1016.0L / 3,
                                           // whole numbers, ties to even and negatives that round to zero
                                           0.5L, 1.5L, 2.5L, -2.5L, 202.5L, -0.4L, -0.5L, 0.49999999999L,
                                           1016.0L, -4064.0L, 999999999999999999.0L, 1e18L, 1e19L};
  for (const long double v : values) {
    for (const int decimals : {0, 1, 4, 17, 20, 60, 97, 98, 130, 500, 100000}) {
      EXPECT_EQ(ExtToStr(v, decimals), PrintfReference("%18.*Lf", v, decimals))
          << static_cast<double>(v) << " decimals " << decimals;
    }
  }
}

TEST(ExtToStrFixed, MatchesPrintfOnRandomCoordinates) {
  // The cutter's coordinates: plotter units with up to a few decimals, both signs.
  std::mt19937_64 random(20261214);
  // The fixed seed draws the same values on every run. Magnitudes run from 1e-7 to 1e15, times a
  // factor from 1.000000 to 1.999999, with signs alternating.
  std::uniform_real_distribution<double> magnitude(-7.0, 15.0);
  for (int i = 0; i < 20000; ++i) {
    const long double v = (i % 2 ? -1.0L : 1.0L) * std::pow(10.0L, magnitude(random)) *
                          (1.0L + static_cast<long double>(random() % 1000000) / 1e6L);
    for (const int decimals : {0, 1, 2, 4, 8, 9}) {
      ASSERT_EQ(ExtToStr(v, decimals), PrintfReference("%18.*Lf", v, decimals))
          << static_cast<double>(v) << " decimals " << decimals;
    }
  }
  // Exact halves of the last decimal round to the even neighbour.
  for (const long double v : {0.03125L, -0.03125L, 0.09375L, 1.00005L, 2.5L / 8, 7.0L / 256}) {
    // At 4 decimals 0.03125 lies exactly halfway between 0.0312 and 0.0313, and it has to print
    // 0.0312, as printf does.
    EXPECT_EQ(ExtToStr(v, 4), PrintfReference("%18.*Lf", v, 4)) << static_cast<double>(v);
  }
}

TEST(ExtToStrFixed, PointForm) {
  EXPECT_EQ(ExtToStr(MakeExtendedPoint(1.5L, -3), 2), "(1.5,-3)");
}

TEST(ExtToStrGeneral, SeventeenSignificantDigits) {
  struct Case {
    long double value;
    const char* text;
  };
  // The one-argument form gives up to 17 significant digits. The double nearest 0.1 shows its
  // error, 0.1L rounds back to 0.1, and the 1e100 clamp is printed in exponent form.
  const std::vector<Case> cases = {
      {612.5L, "612.5"},     {static_cast<long double>(0.1), "0.10000000000000001"},
      {0.1L, "0.1"},         {-3, "-3"},
      {5e-11L, "0"},         {1e200L, "1e+100"},
      {1.5e20L, "1.5e+20"},  // exponent digits are not trailing zeros
      {2.5e-10L, "2.5e-10"}, {std::numeric_limits<long double>::infinity(), "1e+100"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtToStr(c.value), c.text) << c.text;
  for (const long double v : {1.0L / 3, 123456.75L, -0.0625L, 99999999999999999.0L}) {
    EXPECT_EQ(ExtToStr(v), PrintfReference("%18.*Lg", v, 17));
  }
}

TEST(TrimTrailing, Rules) {
  const std::vector<std::pair<std::string, std::string>> cases = {{"   1.500  ", "1.5"}, {"100", "100"},
                                                                  {"100.00", "100"},     {"\t0.0\n", "0"},
                                                                  {"-0.10", "-0.1"},     {"", ""}};
  // Surrounding blanks, tabs and newlines go first, then zeros after a decimal point and a point
  // left bare; the zeros of a whole number stay.
  for (const auto& [in, out] : cases) EXPECT_EQ(TrimTrailing(in), out) << in;
}

class StrToExtTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so the folder exists before the log is opened in it,
  // and the scope is made only on a log that exists. They are torn down in reverse order.
  StrToExtTest() : log_(dir_.Path().string(), "Prog"), scope_(log_) {}
  std::string Logged() const {
    const std::string path = dir_.File("Prog.log");
    // A log file that does not exist yet reads as empty text.
    return std::filesystem::exists(path) ? ReadWholeFile(path) : std::string();
  }

  TempDir dir_;
  LogOutput log_;
  LogScope scope_;
};

TEST_F(StrToExtTest, ReadsTolerantly) {
  struct Case {
    const char* text;
    long double value;
    bool error;
  };
  // StrToExtFailed goes back to false on a readable text, so it reflects the last call only. A
  // point and a comma both separate decimals, and a trailing minus negates. Two minuses cancel, an
  // empty exponent counts as none, and later separators are skipped, so "2.5.7" reads as 2.57.
  const std::vector<Case> cases = {
      {"12.5", 12.5L, false},
      {"-0,25", -0.25L, false},
      {"1.5e2", 150, false},
      {"1.5E2", 150, false},
      {"3-", -3, false},
      {"--2", 2, false},
      {"2,75", 2.75L, false},
      {"1e", 1, false},
      {"1e-3", 1.0L / 1000, false},
      {"2.5.7", 2.57L, false},  // later separators change nothing
      {"", 0, false},
      {"abc", 0, true},
      {"1.5 ", 1, true},
      {"x.5", 0.5L, true},
      {"99999999999999999999", 0, true},  // beyond 64 bits: unreadable
      {"1.99999999999999999999", 1, true},
      {"9223372036854775807", 9223372036854775807.0L, false},
      {"1e99999999999", 1, true},  // exponent beyond 32 bits
      {"1ex", 1, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StrToExt(c.text), c.value) << c.text;
    EXPECT_EQ(StrToExtFailed(), c.error) << c.text;
  }
}

TEST_F(StrToExtTest, ExponentsBeyondOneHundredAreComputedDirectly) {
  // Each result is divided by the exact value and has to be 1 to within 1e-15. Past the long
  // double range the result is infinity or zero, and a zero mantissa stays zero whatever its
  // exponent.
  EXPECT_NEAR(static_cast<double>(StrToExt("1e400") / 1e400L), 1.0, 1e-15);
  EXPECT_NEAR(static_cast<double>(StrToExt("25e-150") / 2.5e-149L), 1.0, 1e-15);
  EXPECT_TRUE(std::isinf(StrToExt("1e5000")));
  EXPECT_EQ(StrToExt("-1e-5000"), 0);
  EXPECT_EQ(StrToExt("0e5000"), 0);  // not 0 times infinity
  EXPECT_FALSE(StrToExtFailed());
}

TEST_F(StrToExtTest, ExtremeThirtyTwoBitExponentsSaturate) {
  // The smallest exponent once negated INT_MIN, which the sanitizer stops on.
  EXPECT_EQ(StrToExt("1e-2147483648"), 0);
  EXPECT_EQ(StrToExt("-5,5E-2147483648"), 0);
  EXPECT_TRUE(std::isinf(StrToExt("1e2147483647")));
  EXPECT_FALSE(StrToExtFailed());
}

TEST_F(StrToExtTest, UnreadablePartWritesOneLogLine) {
  StrToExt("12.5");
  EXPECT_EQ(Logged(), "");

  StrToExt("1.5 e2");
  const std::string text = Logged();
  const std::string line =
      ":strtoext: error:*1.5 * result = 100\r before decimal = *1* after decimal *5 * exponent *2*\r aerr 2 "
      "berr 0 "
      "eerr 0\r\n";
  ASSERT_GE(text.size(), line.size());
  // Only the end of the log is compared, so anything logged before this line does not matter.
  EXPECT_EQ(text.substr(text.size() - line.size()), line);
}

TEST_F(StrToExtTest, PositionCodesOfEachPart) {
  // Letters in all three parts give code 1 for each of aerr, berr and eerr.
  StrToExt("a.b7exy");
  const std::string text = Logged();
  EXPECT_NE(text.find(" aerr 1 berr 1 eerr 1\r\n"), std::string::npos) << text;
}

TEST(StrToTime1, DayFractions) {
  struct Case {
    const char* text;
    double seconds;
  };
  const std::vector<Case> cases = {
      {"00:00:01", 1},          {"01:30", 3600},
      {"00:00:00.1234", 1.234}, {"00:00:00.5", 0.5},
      {"00:00:00.05", 0.05},    {"00:00:00.1", 0.1},
      {"00:01:02.", 62},        {"02:03:04", 7384},
      {"no colon", 0},          {"", 0},
  };
  // StrToTime1 gives a fraction of a day, so each expected count of seconds is divided by 86400.
  // Text without a colon reads as 0.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(StrToTime1(c.text), c.seconds / 86400) << c.text;
  EXPECT_EQ(kOneSecond, StrToTime1("00:00:01"));
}

TEST(SmallHelpers, ColourWordHasRedInTheLowestByte) {
  // Red, the first argument, lands in the lowest byte, and blue, 0xFF, in the third.
  EXPECT_EQ(RGB(0x01, 0x02, 0xFF), 0xFF0201u);
}

TEST(SmallHelpers, CycleTimeNeverGoesBack) {
  std::int64_t last = ReadCycleTime();
  for (int i = 0; i < 1000; ++i) {
    const std::int64_t now = ReadCycleTime();
    EXPECT_GE(now, last);
    last = now;
  }
}

TEST(SmallHelpers, ScreenSizeAsTheApplicationSetItElseVga) {
  // Assumes no earlier test set a size. Passing nullopt at the end brings back the 640 x 480
  // fallback for the tests that follow.
  EXPECT_EQ(ScreenWidth(), 640);
  EXPECT_EQ(ScreenHeight(), 480);
  SetPlatformScreenSize(ScreenSize{1920, 1080});
  EXPECT_EQ(ScreenWidth(), 1920);
  EXPECT_EQ(ScreenHeight(), 1080);
  SetPlatformScreenSize(std::nullopt);
  EXPECT_EQ(ScreenWidth(), 640);
}

// Switches the C and C++ global locales to a comma-decimal one for a scope.
class CommaLocale {
 public:
  // Names are tried in turn: the C locale first, then the C++ global one. If the C++ locale cannot
  // be built, the C locale goes back to "C" and the next name is tried. If no name works, Active
  // stays false.
  CommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
      if (std::setlocale(LC_ALL, name) != nullptr) {
        try {
          previous_ = std::locale::global(std::locale(name));
          active_ = true;
          return;
        } catch (const std::runtime_error&) {
          std::setlocale(LC_ALL, "C");
        }
      }
    }
  }
  ~CommaLocale() {
    if (!active_) return;
    // The C locale goes to "C" rather than to what it was before, because PrintfReference expects
    // "C".
    std::locale::global(previous_);
    std::setlocale(LC_ALL, "C");
  }
  bool Active() const { return active_; }

 private:
  bool active_ = false;
  std::locale previous_;
};

TEST(NumberTextLocale, PointWhateverTheProcessLocale) {
  CommaLocale comma;
  if (!comma.Active()) GTEST_SKIP() << "no comma-decimal locale (de_DE.UTF-8) installed: install locales-all";
  char probe[16];
  // Without this probe the test could pass in a locale that still prints a point, and it would
  // prove nothing.
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5") << "the locale switch did not take";

  // Output keeps a point, and input takes a point or a comma, whatever the process locale.
  EXPECT_EQ(ExtToStr(1234.5L, 2), "1234.5");
  EXPECT_EQ(ExtToStr(0.25L), "0.25");
  EXPECT_EQ(ExtToStr(MakeExtendedPoint(1.5L, 2.25L), 2), "(1.5,2.25)");
  EXPECT_EQ(StrToExt("1.5"), 1.5L);
  EXPECT_EQ(StrToExt("1,5e1"), 15);
  EXPECT_DOUBLE_EQ(StrToTime1("00:00:00.5"), 0.5 / 86400);
}

// The start-up log line names the precision the command text was computed in.
TEST(Precision, LogLineSaysWhetherLongDoubleIsExtended) {
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_TRUE(kLongDoubleIsExtended);
#endif
  const std::string line = PrecisionLogLine();
  // The line contains the phrase exactly when long double is not the extended type.
  EXPECT_EQ(line.find("not the 80-bit extended type") == std::string::npos, kLongDoubleIsExtended) << line;
}

}  // namespace
