// Writes the sample sign job as a vertex file, as the drawing program's export
// script would: a red frame of straight lines, a CMYK-black ring of four Bézier
// quarter circles, and a red swash of a line and a curve. The page is
// 4 x 2 inches (288 x 144 points), y upwards.

#include <fstream>
#include <iostream>
#include <vector>

#include "job/vertex_record.h"

namespace {

constexpr std::uint32_t kRed = 0xFF0000FF;  // red in the lowest byte

class TSampleWriter {
 public:
  explicit TSampleWriter(std::uint32_t color) : color_(color) {}

  // Records of a CMYK colour carry its bytes and the flag; the colour word stays black.
  void UseCmyk(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k) {
    c_ = c, m_ = m, y_ = y, k_ = k;
    iscymk_ = 1;
  }

  void MoveTo(double x, double y) {
    vnum_ = 0;
    last_ = {x, y};
    Add(last_, last_, last_);
  }
  void LineTo(double x, double y) { CurveTo(last_.x, last_.y, x, y, x, y); }
  // Controls in drawing order: the one leaving the last anchor, then the one arriving at (x, y).
  void CurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    ++vnum_;
    const TExtendedPoint from = last_;
    last_ = {x, y};
    Add(TExtendedPoint{c2x, c2y}, TExtendedPoint{c1x, c1y}, from);
  }

  std::vector<TFastList> records;

 private:
  void Add(const TExtendedPoint& left, const TExtendedPoint& right, const TExtendedPoint& prev) {
    TFastList r;
    r.anch = last_;
    r.left = left;
    r.right = right;
    r.prev = prev;
    r.vnum = vnum_;
    r.color = color_;
    r.c = c_, r.m = m_, r.y = y_, r.k = k_;
    r.iscymk = iscymk_;
    records.push_back(r);
  }

  std::uint32_t color_;
  std::uint8_t c_ = 0, m_ = 0, y_ = 0, k_ = 0;
  std::int32_t iscymk_ = 0;
  std::int32_t vnum_ = 0;
  TExtendedPoint last_{};
};

std::vector<TFastList> SignJob() {
  std::vector<TFastList> all;

  TSampleWriter frame(kRed);
  frame.MoveTo(0, 0);
  frame.LineTo(288, 0);
  frame.LineTo(288, 144);
  frame.LineTo(0, 144);
  frame.LineTo(0, 0);
  all.insert(all.end(), frame.records.begin(), frame.records.end());

  // A circle of radius 48 around (72, 72); kappa places the controls.
  constexpr double r = 48, cx = 72, cy = 72, k = 0.5522847498 * r;
  TSampleWriter ring(0xFF000000);
  ring.UseCmyk(0, 0, 0, 100);
  ring.MoveTo(cx + r, cy);
  ring.CurveTo(cx + r, cy + k, cx + k, cy + r, cx, cy + r);
  ring.CurveTo(cx - k, cy + r, cx - r, cy + k, cx - r, cy);
  ring.CurveTo(cx - r, cy - k, cx - k, cy - r, cx, cy - r);
  ring.CurveTo(cx + k, cy - r, cx + r, cy - k, cx + r, cy);
  all.insert(all.end(), ring.records.begin(), ring.records.end());

  TSampleWriter swash(kRed);
  swash.MoveTo(144, 40);
  swash.LineTo(168, 40);
  swash.CurveTo(216, 40, 216, 104, 264, 104);
  all.insert(all.end(), swash.records.begin(), swash.records.end());
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "Usage: orvex-vertex-sample OUTPUT\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  for (const TFastList& r : SignJob()) {
    const TVertexRecordBytes bytes = EncodeVertexRecord(r);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  out.close();
  if (!out) {
    std::cerr << "orvex-vertex-sample: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
