/*
 * Cuts SVG path data into pieces of at most a given number of drawing commands, rewriting each
 * command in absolute coordinates so that a piece stands alone. PathTokens walks the text one
 * token at a time. SplitPathData reads commands from it, keeping the current point, the subpath
 * start and the last control points for smooth curves, and appends each command to Pieces. Pieces
 * opens a new piece, starting with a move, once its last piece holds the limit. A path within the
 * limit comes back as its original text.
 */
#include "job/svg/svg_path_split.h"

#include <cmath>
#include <optional>

namespace {

// Any other character where a command is expected ends the reading, since Command then gives
// nullopt.
bool IsCommand(QChar c) {
  return QStringView(u"MmLlHhVvCcSsQqTtAaZz").contains(c);
}

// Reads path data one token at a time: command letters, numbers and the
// one-digit flags of an arc (which need no separator: "a5 5 0 011 1").
class PathTokens {
 public:
  explicit PathTokens(QStringView d) : d_(d) {}

  void SkipSeparators() {
    while (at_ < d_.size() && (d_[at_].isSpace() || d_[at_] == u',')) ++at_;
  }
  bool AtEnd() {
    SkipSeparators();
    return at_ >= d_.size();
  }
  std::optional<QChar> Command() {
    SkipSeparators();
    if (at_ < d_.size() && IsCommand(d_[at_])) return d_[at_++];
    return std::nullopt;
  }
  // Whether a number follows (the command repeats implicitly).
  bool NumberFollows() {
    SkipSeparators();
    if (at_ >= d_.size()) return false;
    const QChar c = d_[at_];
    return c.isDigit() || c == u'-' || c == u'+' || c == u'.';
  }
  std::optional<double> Number() {
    SkipSeparators();
    const qsizetype begin = at_;
    if (at_ < d_.size() && (d_[at_] == u'-' || d_[at_] == u'+')) ++at_;
    qsizetype digits = 0;
    while (at_ < d_.size() && d_[at_].isDigit()) ++at_, ++digits;
    // A second point starts a new number: "1.5.5" reads as 1.5, then .5.
    if (at_ < d_.size() && d_[at_] == u'.') {
      ++at_;
      while (at_ < d_.size() && d_[at_].isDigit()) ++at_, ++digits;
    }
    if (digits == 0) return std::nullopt;
    // An exponent is taken only when a digit follows, so "2e" reads as 2 and leaves the e, which
    // then ends the reading.
    if (at_ < d_.size() && (d_[at_] == u'e' || d_[at_] == u'E')) {
      qsizetype e = at_ + 1;
      if (e < d_.size() && (d_[e] == u'-' || d_[e] == u'+')) ++e;
      if (e < d_.size() && d_[e].isDigit()) {
        at_ = e;
        while (at_ < d_.size() && d_[at_].isDigit()) ++at_;
      }
    }
    bool ok = false;
    const double v = d_.sliced(begin, at_ - begin).toDouble(&ok);
    // Overflowing values such as 1e999 count as an error.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
  }
  std::optional<double> Flag() {
    SkipSeparators();
    if (at_ < d_.size() && (d_[at_] == u'0' || d_[at_] == u'1')) return d_[at_++] == u'1' ? 1.0 : 0.0;
    return std::nullopt;
  }

 private:
  QStringView d_;
  qsizetype at_ = 0;
};

struct Point {
  double x = 0, y = 0;
};

// Seventeen significant digits give back the same double, so a piece's first move lands exactly
// where the last piece ended.
QString Num(double v) {
  return QString::number(v, 'g', 17);
}

QString Pt(const Point& p) {
  return Num(p.x) + ' ' + Num(p.y);
}

// Builds the pieces in absolute commands.
class Pieces {
 public:
  explicit Pieces(int maxCommands) : max_(maxCommands) {}

  // Starts a command; opens a new piece (with a move to `from`) when the
  // current one is full.
  QString& Next(const Point& from) {
    // The move that opens a piece is not counted: count_ restarts at 0, and only the command
    // itself adds one.
    if (pieces_.empty() || count_ >= max_) {
      pieces_.emplace_back("M " + Pt(from));
      count_ = 0;
      subpathInPiece_ = false;
    }
    ++count_;
    return pieces_.back();
  }
  void Move(const Point& to) {
    // A move that finds the piece full opens the new piece itself, so no extra move to the old
    // point is written.
    if (pieces_.empty() || count_ >= max_) {
      pieces_.emplace_back();
      count_ = 0;
    }
    pieces_.back() += (pieces_.back().isEmpty() ? "M " : " M ") + Pt(to);
    ++count_;
    subpathInPiece_ = true;
  }
  void Close(const Point& from, const Point& start) {
    QString& piece = Next(from);
    // A Z in a later piece would close to that piece's opening move. With the subpath begun at
    // (0,0) and the piece opened by "M 5 5", it becomes " L 0 0" instead.
    piece += subpathInPiece_ ? QString(" Z") : " L " + Pt(start);
  }
  std::vector<QString> Take() { return std::move(pieces_); }

 private:
  int max_;
  int count_ = 0;
  bool subpathInPiece_ = false;  // the current subpath's move is in the last piece
  std::vector<QString> pieces_;
};

}  // namespace

std::vector<QString> SplitPathData(QStringView d, int maxCommands) {
  PathTokens tokens(d);
  // A zero or negative limit still gives pieces of one command each.
  Pieces pieces(maxCommands > 0 ? maxCommands : 1);
  Point current, start, lastCubic, lastQuad;
  QChar previous;
  int commands = 0;

  std::optional<QChar> command = tokens.Command();
  while (command) {
    const QChar c = *command;
    const bool relative = c.isLower();
    const QChar kind = c.toUpper();
    // Relative pairs add to current, which each repeated pair has already moved: "l 1 0 1 0" ends
    // 2 to the right.
    const auto point = [&]() -> std::optional<Point> {
      const std::optional<double> x = tokens.Number();
      const std::optional<double> y = x ? tokens.Number() : std::nullopt;
      if (!y) return std::nullopt;
      return relative ? Point{current.x + *x, current.y + *y} : Point{*x, *y};
    };
    bool ok = true;
    bool first = true;
    do {
      // A move's further coordinate pairs are lines.
      const QChar segment = kind == u'M' && !first ? QChar(u'L') : kind;
      first = false;
      ++commands;
      if (segment == u'Z') {
        pieces.Close(current, start);
        current = start;
      } else if (segment == u'M') {
        const std::optional<Point> p = point();
        if (!(ok = p.has_value())) break;
        pieces.Move(*p);
        current = start = *p;
      } else if (segment == u'L' || segment == u'H' || segment == u'V') {
        Point p = current;
        if (segment == u'L') {
          const std::optional<Point> q = point();
          if (!(ok = q.has_value())) break;
          p = *q;
        } else {
          const std::optional<double> v = tokens.Number();
          if (!(ok = v.has_value())) break;
          (segment == u'H' ? p.x : p.y) = *v + (relative ? (segment == u'H' ? current.x : current.y) : 0);
        }
        pieces.Next(current) += " L " + Pt(p);
        current = p;
      } else if (segment == u'C' || segment == u'S') {
        Point c1;
        if (segment == u'C') {
          const std::optional<Point> p = point();
          if (!(ok = p.has_value())) break;
          c1 = *p;
        } else {
          // previous holds the upper-case segment, so a relative c or s counts too. With current
          // (10,0) and last control (8,2), c1 is (12,-2).
          const bool smooth = previous == u'C' || previous == u'S';
          c1 = smooth ? Point{2 * current.x - lastCubic.x, 2 * current.y - lastCubic.y} : current;
        }
        const std::optional<Point> c2 = point();
        const std::optional<Point> end = c2 ? point() : std::nullopt;
        if (!(ok = end.has_value())) break;
        pieces.Next(current) += " C " + Pt(c1) + ' ' + Pt(*c2) + ' ' + Pt(*end);
        lastCubic = *c2;
        current = *end;
      } else if (segment == u'Q' || segment == u'T') {
        Point c1;
        if (segment == u'Q') {
          const std::optional<Point> p = point();
          if (!(ok = p.has_value())) break;
          c1 = *p;
        } else {
          const bool smooth = previous == u'Q' || previous == u'T';
          c1 = smooth ? Point{2 * current.x - lastQuad.x, 2 * current.y - lastQuad.y} : current;
        }
        const std::optional<Point> end = point();
        if (!(ok = end.has_value())) break;
        pieces.Next(current) += " Q " + Pt(c1) + ' ' + Pt(*end);
        // For T, c1 is the reflected point, so a run of T commands keeps reflecting from it.
        lastQuad = c1;
        current = *end;
      } else if (segment == u'A') {
        const std::optional<double> rx = tokens.Number();
        const std::optional<double> ry = rx ? tokens.Number() : std::nullopt;
        const std::optional<double> angle = ry ? tokens.Number() : std::nullopt;
        const std::optional<double> large = angle ? tokens.Flag() : std::nullopt;
        const std::optional<double> sweep = large ? tokens.Flag() : std::nullopt;
        const std::optional<Point> end = sweep ? point() : std::nullopt;
        if (!(ok = end.has_value())) break;
        pieces.Next(current) += " A " + Num(*rx) + ' ' + Num(*ry) + ' ' + Num(*angle) + ' ' + Num(*large) +
                                ' ' + Num(*sweep) + ' ' + Pt(*end);
        current = *end;
      }
      previous = segment;
    } while (kind != u'Z' && tokens.NumberFollows());
    // A command short of its numbers ends the reading; the data after it is left out of the
    // pieces.
    if (!ok) break;
    command = tokens.Command();
  }
  // The count includes moves, closes and a command cut short by an error.
  if (commands <= maxCommands) return {d.toString()};
  return pieces.Take();
}
