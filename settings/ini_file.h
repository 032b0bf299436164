#pragma once
// An in-memory INI file: the whole file is read when the object is made and
// written back only by UpdateFile. Sections and keys match without regard to
// case; sections, keys and lines this program does not know are kept as they
// were. The file is UTF-8 text. Writing back what was read gives the same
// bytes: a byte-order mark, each line's ending (LF or CR LF) and a missing
// final line break are kept; new lines take the file's first line ending.

#include <cstdint>
#include <string>
#include <vector>

#include "settings/result.h"

class IniFile {
 public:
  // Reads fileName. A missing or unreadable file gives an empty INI
  // (LoadError() tells which); nothing is written.
  explicit IniFile(std::string fileName);

  const std::string& FileName() const { return fileName_; }
  // Empty when the file was read or did not exist; otherwise why it could not be read.
  const std::string& LoadError() const { return loadError_; }

  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;

  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  // Decimal, or hexadecimal with a leading "0x"; def when absent or not a
  // 32-bit number.
  std::int32_t ReadInteger(const std::string& section, const std::string& key, std::int32_t def) const;
  // An integer key: non-zero is true.
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;

  // Replaces the key's value where it stands, or appends the key to its
  // section (the section is appended when new). A key that already reads as
  // the value keeps its line as written (spacing, "0x" form, letter case).
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, std::int32_t value);
  void WriteBool(const std::string& section, const std::string& key, bool value);

  // The whole file as it would be written.
  std::string ToText() const;
  // Writes the file atomically with ReplaceFileContents (temporary file in
  // the same folder, flushed to disk, renamed over the old one; symbolic
  // links followed, permissions kept, stale temporary files of a killed save
  // removed). Fails, naming the file and the reason, when it cannot; the old
  // file is then left as it was.
  Result UpdateFile() const;

 private:
  struct Line {
    std::string key;    // empty for a line that is not key=value
    std::string value;  // the value, white space at both ends trimmed
    std::string text;   // the line as it is written to the file, without its ending
    std::string eol;    // "\n", "\r\n", or empty: the file's line ending (none after the last line)
  };
  struct Section {
    std::string name;
    bool hasHeader = true;  // false for the lines before the first section header
    Line header;            // the "[name]" line as written
    std::vector<Line> lines;
  };

  void Parse(const std::string& text);
  Line* Find(const std::string& section, const std::string& key);
  const Line* Find(const std::string& section, const std::string& key) const;
  Section& SectionFor(const std::string& section);

  std::string fileName_;
  std::string loadError_;
  bool byteOrderMark_ = false;
  std::string newLine_ = "\n";  // ending of lines this object adds
  std::vector<Section> sections_;
};

// Parses a whole 32-bit integer the way ReadInteger does; false when text is
// not one.
bool ParseIniInteger(const std::string& text, std::int32_t& value);
