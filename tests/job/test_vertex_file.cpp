/*
 * Covers the vertex file format: fixed 96-byte little-endian records of four points, a vnum, a
 * colour word, CMYK bytes and a flag. The tests read, decode, encode and validate these records,
 * then convert CMYK to RGB, feed records to a placement and dump them as a table. Move builds a
 * record that carries only an anchor with vnum 0, and Line builds a straight segment.
 * RecordingPlacement captures what ProcessVertexRecords passes on. The fixture writes byte strings
 * into a temporary folder, and ReadError expects a VertexFileError and checks that the failed read
 * emptied the list.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "job/vertex_file.h"
#include "settings/log.h"
#include "support/temp_dir.h"
#include "support/vertex_job.h"

namespace {

ExtendedPoint P(long double x, long double y) {
  return ExtendedPoint{x, y};
}

// Only the anchor and colour are set; the other points and vnum keep their defaults, and the
// default colour is opaque black.
VertexRecord Move(long double x, long double y, std::uint32_t color = 0xFF000000) {
  VertexRecord r;
  r.anch = P(x, y);
  r.color = color;
  return r;
}

VertexRecord Line(const ExtendedPoint& from, const ExtendedPoint& to, std::int32_t vnum,
                  std::uint32_t color = 0xFF000000) {
  // Start and end double as the control points (right = prev = from, left = anch = to), so the
  // record describes a straight line.
  VertexRecord r;
  r.prev = r.right = from;
  r.left = r.anch = to;
  r.vnum = vnum;
  r.color = color;
  return r;
}

VertexRecord Cmyk(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k, std::int32_t iscymk = 1) {
  // The placeholder colour 0xFF123456 shows whether processing replaced the colour from the CMYK
  // bytes.
  VertexRecord r = Move(0, 0, 0xFF123456);
  r.c = c;
  r.m = m;
  r.y = y;
  r.k = k;
  r.iscymk = iscymk;
  return r;
}

// Records ProcessPoint calls as (vnum, color, anch.x).
class RecordingPlacement : public VertexPlacement {
 public:
  struct Call {
    ExtendedPoint anch, left, right, prev;
    std::int32_t vnum;
    std::uint32_t color;
  };
  void ProcessPoint(const ExtendedPoint& anch, const ExtendedPoint& left, const ExtendedPoint& right,
                    const ExtendedPoint& prev, std::int32_t vnum, std::uint32_t color) override {
    // Every argument is stored in call order, so tests can check both passes and each point.
    calls.push_back({anch, left, right, prev, vnum, color});
  }
  std::vector<Call> calls;
};

class VertexFile : public ::testing::Test {
 protected:
  std::string Write(const std::string& bytes, const std::string& name = "job.tmp") {
    const std::string path = dir_.File(name);
    // The default name is shared, so each Write replaces the previous file of that name.
    WriteWholeFile(path, bytes);
    return path;
  }
  // The message of the VertexFileError that reading fileName raises.
  std::string ReadError(const std::string& fileName) {
    // The list starts with one record, so the emptiness check after the throw proves a failed read
    // clears earlier contents.
    VertexRecords list{Move(1, 1)};
    try {
      ReadVertexFile(list, fileName);
    } catch (const VertexFileError& e) {
      EXPECT_TRUE(list.empty()) << "a failed read must not leave records behind";
      return e.what();
    }
    // A read that does not throw fails the test. The empty message it returns also makes every
    // caller's find check fail.
    ADD_FAILURE() << "no error reading " << fileName;
    return {};
  }
  TempDir dir_;
};

}  // namespace

TEST_F(VertexFile, DecodesEveryFieldAtItsOffset) {
  // The layout is eight doubles at bytes 0–63 (anch, left, right, prev), vnum at 64, colour at 68,
  // then k, y, m, c at 72–75, iscymk at 76 and an unread tail from 80 to 95.
  unsigned char raw[96];
  std::memset(raw, 0xEE, sizeof raw);  // the unread tail keeps this garbage
  const double doubles[8] = {1.5, -2.25, 3, 4, 5, 6, 7, 8e-300};
  std::memcpy(raw, doubles, sizeof doubles);  // the test machine is little-endian like the file
  const std::int32_t vnum = -7;
  std::memcpy(raw + 64, &vnum, 4);
  const std::uint32_t color = 0x000000FF;
  std::memcpy(raw + 68, &color, 4);
  raw[72] = 10;  // k
  raw[73] = 20;  // y
  raw[74] = 30;  // m
  raw[75] = 40;  // c
  const std::int32_t iscymk = 3;
  std::memcpy(raw + 76, &iscymk, 4);

  VertexRecords list;
  const VertexFileRead read = ReadVertexFile(list, Write(std::string(reinterpret_cast<char*>(raw), 96)));
  EXPECT_EQ(read.records, 1u);
  EXPECT_EQ(read.ignoredBytes, 0u);
  ASSERT_EQ(list.size(), 1u);
  const VertexRecord& r = list[0];
  EXPECT_EQ(r.anch.x, 1.5L);
  EXPECT_EQ(r.anch.y, -2.25L);
  EXPECT_EQ(r.left.x, 3);
  EXPECT_EQ(r.left.y, 4);
  EXPECT_EQ(r.right.x, 5);
  EXPECT_EQ(r.right.y, 6);
  EXPECT_EQ(r.prev.x, 7);
  EXPECT_EQ(r.prev.y, static_cast<long double>(8e-300));
  EXPECT_EQ(r.vnum, -7);
  // A file colour of 0x000000FF decodes to 0xFF0000FF because the top byte becomes FF.
  EXPECT_EQ(r.color, 0xFF0000FFu);  // opaque alpha added
  EXPECT_EQ(r.k, 10);
  EXPECT_EQ(r.y, 20);
  EXPECT_EQ(r.m, 30);
  EXPECT_EQ(r.c, 40);
  // Cmyk() packs c, m, y, k from the high byte down: 40, 30, 20, 10 are 0x28, 0x1E, 0x14, 0x0A.
  EXPECT_EQ(r.Cmyk(), 0x281E140A);
  EXPECT_EQ(r.iscymk, 3);

  // The encoder writes the same layout back (with a zero tail).
  const VertexRecordBytes again = EncodeVertexRecord(r);
  // Only the first 80 bytes are compared, because the encoder zeroes the tail while raw holds 0xEE
  // there.
  EXPECT_EQ(std::memcmp(again.data(), raw, 80), 0);
}

TEST_F(VertexFile, ColourWordWrapsAroundWhenItHasATopByte) {
  VertexRecord r = Move(0, 0);
  VertexRecordBytes b = EncodeVertexRecord(r);
  const std::uint32_t fileWord = 0x80112233;
  std::memcpy(b.data() + 68, &fileWord, 4);
  // 0x80112233 + 0xFF000000 is 0x17F112233, which truncates to 32 bits as 0x7F112233. The alpha is
  // added rather than OR-ed in, so a set top byte wraps around.
  EXPECT_EQ(DecodeVertexRecord(b.data()).color, 0x7F112233u);
}

TEST_F(VertexFile, KeepsWholeRecordsOnlyAndToleratesShortFiles) {
  const std::string two = VertexFileBytes({Move(1, 2), Line(P(1, 2), P(3, 4), 1)});
  struct Case {
    std::string bytes;
    std::size_t records, ignored;
  };
  // The byte counts per case are 0; 95, which is below one record and so all ignored; 192, which
  // is exactly two records; and 192 + 58 = 250, which keeps two records and ignores 58 bytes. The
  // pre-seeded Move(9, 9) must vanish in every case.
  const Case cases[] = {
      {"", 0, 0},
      {std::string(95, 'x'), 0, 95},
      {two, 2, 0},
      {two + std::string(58, '\0'), 2, 58},  // 250 bytes
  };
  for (const Case& c : cases) {
    VertexRecords list{Move(9, 9)};
    const VertexFileRead read = ReadVertexFile(list, Write(c.bytes));
    EXPECT_EQ(list.size(), c.records) << c.bytes.size() << " bytes";
    EXPECT_EQ(read.records, c.records);
    EXPECT_EQ(read.ignoredBytes, c.ignored);
  }
}

TEST_F(VertexFile, RereadingReplacesEveryEarlierRecord) {
  const std::string path = dir_.File("job.tmp");
  VertexRecords list;
  WriteWholeFile(path, VertexFileBytes({Move(1, 1), Line(P(1, 1), P(2, 2), 1), Line(P(2, 2), P(3, 3), 2)}));
  ReadVertexFile(list, path);
  ASSERT_EQ(list.size(), 3u);
  WriteWholeFile(path, VertexFileBytes({Move(7, 8)}));
  ReadVertexFile(list, path);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].anch.x, 7);
}

// The 10,000 records make 960,000 bytes. Every hundredth record is a move, so record 5000 has vnum
// 0.
TEST_F(VertexFile, ManyRecordsSpanSeveralReadChunks) {
  std::vector<VertexRecord> records;
  for (int i = 0; i < 10000; ++i)
    records.push_back(i % 100 == 0 ? Move(i, 0) : Line(P(i - 1, 0), P(i, 0), i % 100));
  VertexRecords list;
  ReadVertexFile(list, Write(VertexFileBytes(records)));
  ASSERT_EQ(list.size(), records.size());
  EXPECT_EQ(list[9999].anch.x, 9999);
  EXPECT_EQ(list[5000].vnum, 0);
}

TEST_F(VertexFile, UnreadableFilesRaiseAnErrorNamingTheFile) {
  const std::string missing = dir_.File("missing.tmp");
  const std::string message = ReadError(missing);
  EXPECT_NE(message.find("cannot open vertex file \"" + missing + "\""), std::string::npos) << message;

  const std::string folder = dir_.File("folder");
  std::filesystem::create_directory(folder);
  EXPECT_NE(ReadError(folder).find("\"" + folder + "\": not a regular file"), std::string::npos);

  // Opening a FIFO for blocking reads waits for a writer that never comes, so this case would hang
  // unless the type is rejected.
  const std::string fifo = dir_.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_NE(ReadError(fifo).find("not a regular file"),
            std::string::npos);  // and no hang waiting for a writer
}

TEST_F(VertexFile, RefusesAFileWithMoreRecordsThanAccepted) {
  // A sparse file: the size alone decides, nothing is read or allocated.
  const std::string path = dir_.File("huge.tmp");
  WriteWholeFile(path, "");
  // resize_file leaves the file sparse, one record over the limit. The message must state the
  // record count that this size implies.
  std::filesystem::resize_file(path, (kMaxVertexRecords + 1) * kVertexRecordSize);
  const std::string message = ReadError(path);
  EXPECT_NE(message.find(std::to_string(kMaxVertexRecords + 1) + " records"), std::string::npos) << message;
}

TEST_F(VertexFile, RejectsUnusableCoordinatesNamingTheRecord) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    VertexRecord bad;
    const char* field;
  };
  VertexRecord nanAnchor = Move(0, nan);
  VertexRecord infPrev = Line(P(0, 0), P(1, 1), 1);
  infPrev.prev.x = -inf;
  VertexRecord hugeLeft = Line(P(0, 0), P(1, 1), 1);
  hugeLeft.left.y = 1e300;
  VertexRecord justOver = Move(kMaxVertexCoordinate * 1.0000001, 0);
  // The bad record is third, at byte offset 2 × 96 = 192. Each case must name the first unusable
  // field: NaN, infinity, 1e300, or a value just past kMaxVertexCoordinate.
  const Case cases[] = {
      {nanAnchor, "anch.y"}, {infPrev, "prev.x"}, {hugeLeft, "left.y"}, {justOver, "anch.x"}};
  for (const Case& c : cases) {
    const std::string path = Write(VertexFileBytes({Move(0, 0), Line(P(0, 0), P(5, 5), 1), c.bad}));
    const std::string message = ReadError(path);
    EXPECT_NE(message.find("\"" + path + "\", record 3 (byte offset 192): " + c.field), std::string::npos)
        << message;
  }

  // A move record's unused points may hold anything; the limit itself is accepted.
  VertexRecord moveWithGarbage = Move(-kMaxVertexCoordinate, kMaxVertexCoordinate);
  // A move's left and prev are not validated, and an anchor exactly at ±kMaxVertexCoordinate
  // passes.
  moveWithGarbage.left = P(nan, inf);
  moveWithGarbage.prev = P(1e308, -1e308);
  VertexRecords list;
  EXPECT_NO_THROW(ReadVertexFile(list, Write(VertexFileBytes({moveWithGarbage}))));
  EXPECT_EQ(list.size(), 1u);
}

TEST(VertexColours, CmykMapsToTheNearestReferenceColour) {
  struct Case {
    std::uint8_t c, m, y, k;
    std::uint32_t color;
  };
  // Colours are packed with red in the lowest byte, as the red case shows. Bytes above 100 are
  // still matched to the nearest row instead of being rejected.
  const Case cases[] = {
      {0, 0, 0, 100, 0xFF000000},        // row 9
      {100, 100, 100, 100, 0xFF000000},  // row 0, about 1.05 away
      {0, 0, 0, 0, 0xFFFFFF00},          // row 6, 0.61 away
      {2, 98, 95, 0, 0xFF0000FF},        // row 1: red in the lowest byte
      {70, 87, 0, 0, 0xFF680073},        // row 7: violet
      {15, 70, 100, 3, 0xFF0066FF},      // row 8: orange
      {76, 0, 100, 0, 0xFF00FF00},       // row 2: green
      {91, 80, 1, 0, 0xFFFF0000},        // row 4: blue
      {255, 255, 255, 255, 0xFF000000},  // bytes beyond 100 still find a row
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CmykToRgb(Cmyk(c.c, c.m, c.y, c.k)), c.color)
        << int{c.c} << "," << int{c.m} << "," << int{c.y} << "," << int{c.k};
  }
}

TEST(VertexColours, ProcessingReplacesOnlyCmykColoursAndPassesEveryRecordInOrder) {
  VertexRecord rgb = Line(P(1, 2), P(3, 4), 1, 0xFF00FF00);
  rgb.c = 2;  // CMYK bytes without the flag are ignored
  rgb.m = 98;
  rgb.y = 95;
  VertexRecord cmyk = Cmyk(2, 98, 95, 0);
  cmyk.anch = P(9, 9);
  // The rgb record carries CMYK bytes but its iscymk is 0, so only the third record's colour is
  // replaced.
  VertexRecords list{Move(1, 2, 0xFF0000FF), rgb, cmyk};

  RecordingPlacement placement;
  ProcessVertexRecords(list, placement);
  ProcessVertexRecords(list, placement);  // a second pass sees the same values

  ASSERT_EQ(placement.calls.size(), 6u);
  for (std::size_t pass = 0; pass < 2; ++pass) {
    // Each pass produced three calls. The Line record arrives with left equal to the anchor (3)
    // and right and prev equal to the start (1, 2).
    const auto* calls = &placement.calls[pass * 3];
    EXPECT_EQ(calls[0].vnum, 0);
    EXPECT_EQ(calls[0].color, 0xFF0000FFu);
    EXPECT_EQ(calls[1].color, 0xFF00FF00u);
    EXPECT_EQ(calls[1].anch.x, 3);
    EXPECT_EQ(calls[1].left.x, 3);
    EXPECT_EQ(calls[1].right.x, 1);
    EXPECT_EQ(calls[1].prev.y, 2);
    EXPECT_EQ(calls[1].vnum, 1);
    EXPECT_EQ(calls[2].color, 0xFF0000FFu);
    EXPECT_EQ(calls[2].anch.x, 9);
  }
  EXPECT_EQ(list[2].color, 0xFF0000FFu);  // the replacement stays in the list
  EXPECT_EQ(list[1].color, 0xFF00FF00u);
}

TEST(VertexDump, WritesTheTableUndatedWithAnEmptyLineBeforeEachPath) {
  VertexRecord curve;
  curve.prev = P(0, 0);
  curve.right = P(0.5L, -1);
  curve.left = P(1e-11L, 2.75L);
  curve.anch = P(3, 1e200L);
  curve.vnum = 1;
  curve.color = 0xFF0000FF;
  VertexRecord cmyk = Cmyk(2, 98, 95, 0);
  cmyk.color = 0xFF000000;
  VertexRecord flaggedOff = Line(P(3, 4), P(5, 6), 1, 0xFFABCDEF);
  flaggedOff.c = 0;
  flaggedOff.k = 100;
  const VertexRecords list{Move(-1.5L, 2), curve, cmyk, flaggedOff};

  // An empty line precedes each record whose vnum is 0. The rgb column is computed from the CMYK
  // bytes even when iscmyk is false, and a left.x of 1e-11 prints as 0.
  const std::vector<std::string> expected = {
      "Tprocess10Form.dump\r\nvnum\tanch.x\ty\tleft.x\ty\tright.x\ty\tprev."
      "x\ty\tcolor\tc\tc\tm\ty\tk\tiscmyk\trgb",
      "",
      "0\t-1.5\t2\t0\t0\t0\t0\t0\t0\tFF000000\t0\t0\t0\t0\tfalse\tFFFFFF00",
      "1\t3\t1e+100\t0\t2.75\t0.5\t-1\t0\t0\tFF0000FF\t0\t0\t0\t0\tfalse\tFFFFFF00",
      "",
      "0\t0\t0\t0\t0\t0\t0\t0\t0\tFF000000\t2\t98\t95\t0\ttrue\tFF0000FF",
      "1\t5\t6\t5\t6\t3\t4\t3\t4\tFFABCDEF\t0\t0\t0\t100\tfalse\tFF000000",
  };
  EXPECT_EQ(VertexDumpLines(list), expected);

  TempDir dir;
  LogOutput log(dir.Path().string(), "dump");
  // The log file begins with its own lines, so only its tail is compared with the table. The "File
  // Opened" line must come directly before the header.
  DumpVertexRecords(list, log);
  std::string wanted;
  for (const std::string& line : expected) wanted += line + "\r\n";
  const std::string text = ReadWholeFile(log.Current());
  ASSERT_GE(text.size(), wanted.size());
  EXPECT_EQ(text.substr(text.size() - wanted.size()), wanted);
  EXPECT_NE(text.find("File Opened\r\nTprocess10Form.dump\r\n"), std::string::npos) << text;
}
