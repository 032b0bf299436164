#include "settings/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "settings/file_write.h"
#include "settings/text_utils.h"

namespace {

// A settings file is a few hundred bytes; anything far larger is not one and
// is refused rather than read into memory.
constexpr off_t kMaxFileSize = 16 * 1024 * 1024;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && ToLower(a) == ToLower(b);
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string ErrnoText(const std::string& what, int err) {
  return what + ": " + std::strerror(err);
}

// Reads the whole file. Returns false with error set when it exists but
// cannot be read; a missing file is an empty text.
bool ReadFile(const std::string& name, std::string& text, std::string& error) {
  text.clear();
  // Non-blocking, so that a pipe in the file's place cannot hang the
  // program waiting for a writer; it is refused below as not a regular file.
  int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    error = ErrnoText("cannot open " + name, errno);
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) {
    error = ErrnoText("cannot examine " + name, errno);
  } else if (!S_ISREG(st.st_mode)) {
    error = name + " is not a regular file";
    ok = false;
  } else if (st.st_size > kMaxFileSize) {
    error = name + " is too large to be a settings file";
    ok = false;
  }
  char buf[8192];
  while (ok) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = ErrnoText("cannot read " + name, errno);
      ok = false;
    } else if (text.size() + static_cast<std::size_t>(n) > static_cast<std::size_t>(kMaxFileSize)) {
      error = name + " is too large to be a settings file";
      ok = false;
    } else {
      text.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (!ok) text.clear();
  return ok;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ParseIniInteger(const std::string& raw, std::int32_t& value) {
  const std::string text = Trim(raw);
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size()) return false;

  if (text.size() - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    // Hexadecimal gives the 32-bit pattern: 0xFFFFFFFF is -1.
    std::uint64_t bits = 0;
    for (i += 2; i < text.size(); ++i) {
      int d = HexDigit(text[i]);
      if (d < 0) return false;
      bits = bits * 16 + static_cast<std::uint64_t>(d);
      if (bits > 0xFFFFFFFFu) return false;
    }
    std::uint32_t pattern = static_cast<std::uint32_t>(bits);
    if (negative) pattern = 0u - pattern;
    value = static_cast<std::int32_t>(pattern);
    return true;
  }

  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > std::int64_t{1} << 31) return false;
  }
  std::int64_t v = negative ? -magnitude : magnitude;
  if (v > INT32_MAX) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

IniFile::IniFile(std::string fileName) : fileName_(std::move(fileName)) {
  sections_.push_back(Section{"", false, {}, {}});
  std::string text;
  if (ReadFile(fileName_, text, loadError_)) Parse(text);
}

void IniFile::Parse(const std::string& input) {
  std::string_view text(input);
  byteOrderMark_ = text.starts_with(kByteOrderMark);
  if (byteOrderMark_) text.remove_prefix(kByteOrderMark.size());
  bool firstLine = true;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string line(text.substr(0, eol));
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    // Only the one CR of a CR LF ending belongs to the ending; any others
    // stay part of the line.
    std::string ending;
    if (eol != std::string_view::npos) {
      ending = "\n";
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
        ending = "\r\n";
      }
    }
    if (firstLine && !ending.empty()) newLine_ = ending;
    firstLine = false;

    const std::string trimmed = Trim(line);
    if (trimmed.size() >= 2 && trimmed.front() == '[') {
      std::size_t close = trimmed.find(']');
      if (close != std::string::npos) {
        sections_.push_back(
            Section{Trim(trimmed.substr(1, close - 1)), true, Line{"", "", line, ending}, {}});
        continue;
      }
    }
    Line l;
    l.text = line;
    l.eol = ending;
    std::size_t eq = line.find('=');
    bool comment = !trimmed.empty() && (trimmed.front() == ';' || trimmed.front() == '#');
    if (eq != std::string::npos && !comment) {
      l.key = Trim(line.substr(0, eq));
      if (!l.key.empty()) l.value = Trim(line.substr(eq + 1));
    }
    sections_.back().lines.push_back(std::move(l));
  }
}

bool IniFile::SectionExists(const std::string& section) const {
  for (const Section& s : sections_)
    if (s.hasHeader && SameText(s.name, section)) return true;
  return false;
}

IniFile::Line* IniFile::Find(const std::string& section, const std::string& key) {
  for (Section& s : sections_) {
    if (!s.hasHeader || !SameText(s.name, section)) continue;
    for (Line& l : s.lines)
      if (!l.key.empty() && SameText(l.key, key)) return &l;
  }
  return nullptr;
}

const IniFile::Line* IniFile::Find(const std::string& section, const std::string& key) const {
  return const_cast<IniFile*>(this)->Find(section, key);
}

bool IniFile::ValueExists(const std::string& section, const std::string& key) const {
  return Find(section, key) != nullptr;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) const {
  const Line* l = Find(section, key);
  return l ? l->value : def;
}

std::int32_t IniFile::ReadInteger(const std::string& section, const std::string& key,
                                  std::int32_t def) const {
  const Line* l = Find(section, key);
  std::int32_t v = 0;
  return (l && ParseIniInteger(l->value, v)) ? v : def;
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

IniFile::Section& IniFile::SectionFor(const std::string& section) {
  for (Section& s : sections_)
    if (s.hasHeader && SameText(s.name, section)) return s;
  // A blank line between the last existing line and the new header.
  std::vector<Line>& previous = sections_.back().lines;
  if (!previous.empty() && !Trim(previous.back().text).empty())
    previous.push_back(Line{"", "", "", newLine_});
  sections_.push_back(Section{section, true, Line{"", "", "[" + section + "]", newLine_}, {}});
  return sections_.back();
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  // The key is updated where reading finds it, even in a repeated section.
  if (Line* l = Find(section, key)) {
    if (l->value == value) return;
    l->value = value;
    l->text = l->key + "=" + value;  // the key keeps the file's spelling
    return;
  }
  Section& s = SectionFor(section);
  std::string text = key + "=" + value;
  // New keys go after the section's last non-blank line, so blank lines that
  // separate it from the next section stay at its end.
  auto at = s.lines.end();
  while (at != s.lines.begin() && Trim((at - 1)->text).empty()) --at;
  s.lines.insert(at, Line{key, value, std::move(text), newLine_});
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, std::int32_t value) {
  const Line* l = Find(section, key);
  std::int32_t stored = 0;
  if (l && ParseIniInteger(l->value, stored) && stored == value) return;
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  const Line* l = Find(section, key);
  std::int32_t stored = 0;
  if (l && ParseIniInteger(l->value, stored) && (stored != 0) == value) return;
  WriteString(section, key, value ? "1" : "0");
}

std::string IniFile::ToText() const {
  std::string out;
  if (byteOrderMark_) out += kByteOrderMark;
  // A line read without an ending (the file's last) gets one only when
  // something now follows it.
  bool endingOwed = false;
  auto put = [&](const Line& l) {
    if (endingOwed) out += newLine_;
    out += l.text;
    out += l.eol;
    endingOwed = l.eol.empty();
  };
  for (const Section& s : sections_) {
    if (s.hasHeader) put(s.header);
    for (const Line& l : s.lines) put(l);
  }
  return out;
}

Result IniFile::UpdateFile() const {
  const Result replaced = ReplaceFileContents(fileName_, ToText(), 0600);  // a new settings file is private
  if (replaced.IsOk()) return replaced;
  return Result::Failure("cannot write " + fileName_ + ": " + replaced.message);
}
