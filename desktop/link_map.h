#pragma once
// Names a code address from a link map that may lie beside the program: a
// text file whose section after "Publics by Value" lists routines as lines
// with the address in characters 7 to 14 (8 hex digits) and the name from
// character 22, in ascending address order. Without a map nothing is named.

#include <cstdint>
#include <optional>
#include <string>

// The map file of a program: its path with the last three characters replaced by "map".
std::string LinkMapFileName(const std::string& programPath);

class LinkMap {
 public:
  // Reads the section of the map file fileName; a missing or unreadable
  // file leaves the map empty. Never throws.
  void Load(const std::string& fileName);
  // Takes the whole map text as the file holds it.
  void SetText(const std::string& fileText);
  bool Empty() const { return map_.empty(); }

  // The running program's address of the anchor routine (the exception
  // window's creation), which places the map in memory.
  void SetAnchor(std::uintptr_t anchor) { anchor_ = anchor; }

  // "    " + routine name + " + $" + distance in hex, for the routine that
  // contains address; empty when the map is empty, the address lies below
  // the program or beyond the last listed routine.
  std::string Lookup(std::uintptr_t address);

 private:
  std::optional<std::uintptr_t> Offset();

  std::string map_;
  std::uintptr_t anchor_ = 0;
  std::optional<std::uintptr_t> offset_;
  bool offsetComputed_ = false;
};

// Reads 8 hex digits at pos of text; nullopt when they are not all there.
std::optional<std::uintptr_t> ReadHex8(const std::string& text, std::size_t pos);
