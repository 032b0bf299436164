/*
 * Checks the settings text helpers against fixed inputs and expected outputs. It covers converting
 * plotter units to and from strings and inches, quoting and unquoting settings values, the
 * readable form of port traffic, small string and path helpers, expanding environment references,
 * and the shortened visible form of any text. The table-driven tests stream the input after a
 * failed expectation, so the failing case is named.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/text_utils.h"
#include "settings/units.h"
#include "support/temp_dir.h"

namespace {

using namespace std::string_literals;

TEST(PlotterUnits, Conversions) {
  // English units are 1016 per inch, so 0.5 gives 508; metric strings scale by 400, and a comma is
  // read as the decimal point, so 2.5 × 400 = 1000.
  EXPECT_EQ(PlotterUnitsStringToExtended("0.5", UEnglish), 508);
  EXPECT_EQ(PlotterUnitsStringToExtended("1", UMetric), 400);
  EXPECT_EQ(PlotterUnitsStringToExtended("2,5", UMetric), 1000);
  // 1016 English units print as "1" with no trailing zeros even with three places; 1000 / 1016 ≈
  // 0.984 rounds to "0.98".
  EXPECT_EQ(PlotterUnitsIntegerToString(1016, 3, UEnglish), "1");
  EXPECT_EQ(PlotterUnitsIntegerToString(1000, 2, UEnglish), "0.98");
  EXPECT_EQ(PlotterUnitsIntegerToString(-100, 1, UMetric), "-0.2");  // -0.25: the tie goes to even
  // The conversion to inches divides by 1016 in English and by 400 in metric, so 20 / 400 = 0.05.
  EXPECT_EQ(PlotterUnitsToInch(508, UEnglish), 0.5L);
  EXPECT_EQ(PlotterUnitsToInch(1, UEnglish), 1.0L / 1016);
  EXPECT_EQ(PlotterUnitsToInch(20, UMetric), 0.05L);
}

TEST(PlotterUnits, ProductsEndingInOneHalfRoundToEven) {
  // These values multiply back by 400 to exactly 2.5 and 3.5; the asserts stop the test if the
  // long double product is not exact, so any failure below is about rounding alone.
  const long double twoAndHalf = 2.5L / 400;
  const long double threeAndHalf = 3.5L / 400;
  ASSERT_EQ(twoAndHalf * 400, 2.5L);
  ASSERT_EQ(threeAndHalf * 400, 3.5L);
  // Halves go to the even neighbour (2.5 → 2, 3.5 → 4, −2.5 → −2), while a value that is not a
  // tie, such as 0.3 × 1016 = 304.8, rounds to the nearest unit.
  EXPECT_EQ(InchToPlotterUnitsExtended(UMetric, twoAndHalf), 2);
  EXPECT_EQ(InchToPlotterUnitsExtended(UMetric, threeAndHalf), 4);
  EXPECT_EQ(InchToPlotterUnitsExtended(UMetric, -twoAndHalf), -2);
  EXPECT_EQ(InchToPlotterUnitsExtended(UEnglish, 0.3L), 305);  // 304.8
}

TEST(SettingsEscaping, EscapesAndRestoresEverySpecialCharacter) {
  // The value is wrapped in single quotes, and tab, single quote, double quote and backslash
  // become backslash escapes; an empty value still gets its two quotes.
  EXPECT_EQ(EscapeIniValue("a\tb"), "'a\\tb'");
  EXPECT_EQ(EscapeIniValue("it's \"x\" \\"), "'it\\'s \\\"x\\\" \\\\'");
  EXPECT_EQ(EscapeIniValue(""), "''");

  // The s suffix keeps the embedded NUL, where a plain literal would end the string; the escaped
  // form must hold no NUL byte and must unescape back to the exact input, high bytes included.
  const std::string every = "nul\0 quote' dq\" bs\\ lf\n cr\r tab\t high\xE9\xFF end"s;
  EXPECT_EQ(EscapeIniValue(every).find('\0'), std::string::npos);
  EXPECT_EQ(UnescapeIniValue(EscapeIniValue(every)), every);
}

TEST(SettingsEscaping, UnescapingEdgeCases) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},           {"'", ""},         // the leading quote is also the last character
      {"a\\nb", "a\nb"},                     // no leading quote: nothing is stripped
      {"'a\\qb'", "aqb"},                    // unknown escapes stand for the character itself
      {"'\\0'", "\0"s},   {"'ab\\'", "ab"},  // a lone backslash at the end stands for nothing
  };
  // Streaming in names the failing input; outputs holding a NUL are built as std::string so that
  // byte counts.
  for (const auto& [in, out] : cases) EXPECT_EQ(UnescapeIniValue(in), out) << in;
}

TEST(PortTrafficText, PrintableChar) {
  // Characters from space to tilde pass through unchanged.
  EXPECT_EQ(PrintableChar('A'), "A");
  EXPECT_EQ(PrintableChar(' '), " ");
  EXPECT_EQ(PrintableChar('~'), "~");
  // Every other byte becomes its unsigned decimal value after #, inside double quotes, so '\xFF'
  // reads 255 rather than a negative number.
  EXPECT_EQ(PrintableChar('\r'), "\"#13\"");
  EXPECT_EQ(PrintableChar('\0'), "\"#0\"");
  EXPECT_EQ(PrintableChar('\x7F'), "\"#127\"");
  EXPECT_EQ(PrintableChar('\xFF'), "\"#255\"");
}

TEST(PortTrafficText, CompressShortensRunsOfFourOrMore) {
  // A run of four or more equal characters becomes a space, the count, an asterisk and the
  // character once; a run of three stays as it is, and each run is handled on its own.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"a", "a"},
      {"aaab", "aaab"},
      {"aaaab", " 4*ab"},
      {"xbbbbbbbbbbbbc", "x 12*bc"},
      {"aaaabbbb", " 4*a 4*b"},
      {std::string(10, '\0'), " 10*\0"s},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Compress(in), out) << in;
}

TEST(PortTrafficText, PrintableStringCompressesThenQuotes) {
  // Compression comes first, so ten NULs become one count followed by a single quoted "#0";
  // carriage return and line feed are each quoted separately.
  EXPECT_EQ(PrintableString(std::string(10, '\0')), " 10*\"#0\"");
  EXPECT_EQ(PrintableString("PU0,0;\r\n"), "PU0,0;\"#13\"\"#10\"");
}

TEST(TextHelpers, ToLowerChangesOnlyAsciiCapitals) {
  // Only A to Z change; digits, spaces and bytes above 127 are left as they are.
  EXPECT_EQ(ToLower("AbC xyZ 09 \xC3\x84"), "abc xyz 09 \xC3\x84");
}

TEST(TextHelpers, AddBackSlash) {
  // A slash is appended only when missing, and the empty string stays empty rather than becoming a
  // lone slash.
  EXPECT_EQ(AddBackSlash("logs"), "logs/");
  EXPECT_EQ(AddBackSlash("logs/"), "logs/");
  EXPECT_EQ(AddBackSlash(""), "");
}

TEST(TextHelpers, CreatePathMakesEveryDirectoryFollowedByASlash) {
  TempDir dir;
  // Only the part up to the last slash is created: the trailing slash makes c a directory, while y
  // in x/y is taken as a file name and is not made.
  CreatePath(dir.File("a/b/c/"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("a/b/c")));
  CreatePath(dir.File("a/b/c/"));  // existing directories are no error
  CreatePath(dir.File("x/y"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("x")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("x/y")));
}

// setenv changes the environment of the whole test process, and it is undone at the end; SELF
// holds a reference to itself to show that a value is not expanded again.
TEST(TextHelpers, ExpandEnvironmentVariables) {
  ::setenv("ORVEX_TEST_HOME", "/home/someone", 1);
  ::setenv("ORVEX_TEST_SELF", "%ORVEX_TEST_SELF%", 1);
  ::unsetenv("ORVEX_TEST_UNSET");
  // A %NAME% pair is replaced by its value, an unset name by nothing, and a lone percent sign with
  // no closing partner is kept.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"%ORVEX_TEST_HOME%/.settings.ini", "/home/someone/.settings.ini"},
      {"a%ORVEX_TEST_UNSET%b", "ab"},
      {"100%", "100%"},
      {"%ORVEX_TEST_HOME%%ORVEX_TEST_HOME%", "/home/someone/home/someone"},
      {"%ORVEX_TEST_SELF%!", "%ORVEX_TEST_SELF%!"},  // a value is never expanded again
      {"no references", "no references"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ExpandEnvironmentVariables(in), out) << in;
  ::unsetenv("ORVEX_TEST_HOME");
  ::unsetenv("ORVEX_TEST_SELF");
}

}  // namespace

TEST(DisplayableText, ControlCharactersAndInvalidUtf8BecomeVisibleReplacements) {
  // r is the Unicode replacement character; each control character and each byte of an invalid
  // sequence becomes one r.
  const std::string r = "\uFFFD";
  struct Case {
    const char* name;
    std::string in, out;
  };
  // The number of r in each invalid case equals its byte count: two for the truncated and overlong
  // cases, three for the surrogate and four beyond U+10FFFF, while valid sequences pass through
  // unchanged.
  const Case cases[] = {
      {"plain", "KOVA CUT", "KOVA CUT"},
      {"line breaks and NUL", std::string("a\r\nb\0c", 6), "a" + r + r + "b" + r + "c"},
      {"escape and DEL", "\x1B[2J\x7F", r + "[2J" + r},
      {"C1 as UTF-8", "x\xC2\x85y\xC2\x9Fz", "x" + r + "y" + r + "z"},
      {"stray continuation",
       "a\x80"
       "b",
       "a" + r + "b"},
      {"truncated sequence", "a\xE2\x82", "a" + r + r},
      {"overlong slash", "\xC0\xAF", r + r},
      {"surrogate", "\xED\xA0\x80", r + r + r},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"valid multibyte", "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"shortened", std::string(12, 'a'), std::string(10, 'a') + "..."},
      {"exactly the limit", std::string(10, 'a'), std::string(10, 'a')},
  };
  // With a limit of 10, twelve characters are cut to ten and followed by "...", while exactly ten
  // are kept whole.
  for (const Case& c : cases) EXPECT_EQ(DisplayableText(c.in, 10), c.out) << c.name;
}
