#pragma once
// Cutting options kept beside the cutter settings record, in a settings-file
// section of their own: the record's 260-byte layout is a file format and has
// no room for them. Every option is off by default, and with all of them off
// the command text is exactly what it is without them.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class IniFile;

// The section of the settings file that holds the options.
inline constexpr const char* kCuttingSection = "cutting";

struct CuttingOptions {
  // Drag-knife offset: how far the blade tip trails the holder's centre, in
  // plotter units. 0 turns compensation off.
  std::int32_t bladeOffset = 0;
  // Corners that turn by more than this many degrees get a swivel arc.
  std::int32_t bladeCornerAngle = 30;
  // Closed paths inside another closed path of the same colour are cut first.
  bool insideFirst = false;
  // Caps the flattening tolerance of curves, in plotter units (0: the
  // tolerance grows with the job, a quarter of a hundredth of its smaller
  // side, however small its curves are).
  std::int32_t curveTolerance = 0;

  // Delivery at the speed of the wire. Every coordinate written as a whole
  // plotter unit (a cutter resolves no finer), which shortens the text to
  // about two fifths.
  bool compactCoordinates = false;
  // How a serial cutter paces the line (SerialFlowControl): fixed pauses
  // after each chunk, its XON/XOFF bytes, or the RTS/CTS handshake.
  std::int32_t serialFlowControl = 0;
  // Without flow control: the pause after each chunk, in milliseconds.
  std::int32_t serialChunkPause = 3000;
  // A line that takes no byte for this many seconds fails the send.
  std::int32_t serialStallTimeout = 60;

  // Signs taller than the media are cut in panels: the usable width of the
  // media across the roll (0 turns panelling off), how far neighbouring
  // panels overlap, and whether each overlap gets alignment marks.
  std::int32_t mediaWidth = 0;
  std::int32_t panelOverlap = 400;
  bool panelMarks = true;

  bool operator==(const CuttingOptions&) const = default;
};

// What an option's number means.
enum class OptionUnit { OuPlotterUnits, OuDegrees, OuSwitch, OuMilliseconds, OuSeconds, OuChoice };

// The values of SerialFlowControl, in the order of their names.
enum class SerialFlowControl { SfNone, SfXonXoff, SfRtsCts };
inline constexpr const char* kSerialFlowControlNames[] = {"none", "xonxoff", "rtscts"};
// What a cutter's serial line carries: 38400 bit/s at 10 bits per byte
// (8N1), and, without flow control, the bytes sent before each chunk pause.
inline constexpr long double kSerialBytesPerSecond = 3840;
inline constexpr std::int64_t kSerialChunkBytes = 4000;

// The description of one option, for the settings command and the
// properties dialog: the name users type (also the settings-file key), the
// dialog caption, the range a stored value may take and the range the dialog
// usually offers (values outside it are allowed but worth a warning).
struct OptionField {
  const char* name;   // "BladeOffset"
  const char* label;  // "Blade Offset"
  OptionUnit unit;
  int decimals;  // lengths: decimals shown in inches or centimetres
  std::int32_t def;
  std::int32_t minimum, maximum;
  std::int32_t usualMinimum, usualMaximum;
  std::int32_t CuttingOptions::*intMember;  // nullptr for a switch
  bool CuttingOptions::*switchMember;       // nullptr for a number
};

std::span<const OptionField> CuttingOptionFields();
// The names of a choice's values, in value order (empty for other units).
std::span<const char* const> OptionChoices(const OptionField& field);
// The value a choice's name stands for (any letter case); -1 when none.
std::int32_t OptionChoiceValue(const OptionField& field, std::string_view name);
// A choice's name for value, or the number as text when it has none.
std::string OptionChoiceName(const OptionField& field, std::int32_t value);
SerialFlowControl SerialFlowControlOf(const CuttingOptions& options);
// Looks a name up without regard to case; nullptr when unknown.
const OptionField* FindCuttingOption(std::string_view name);

std::int32_t GetOptionValue(const CuttingOptions& options, const OptionField& field);
void SetOptionValue(CuttingOptions& options, const OptionField& field, std::int32_t value);

// Why the panel options cannot be cut with (an overlap that leaves no room on
// the media); empty when they can, or when panelling is off.
std::string PanelOptionsProblem(const CuttingOptions& options);

// Reads the section; a missing key or a value outside its field's range gives
// the default.
CuttingOptions LoadCuttingOptions(const IniFile& ini);
// Writes the section. A settings file that never had options stays without
// the section while every option is at its default.
void SaveCuttingOptions(IniFile& ini, const CuttingOptions& options);
// Writes the options that differ from base (as they were read) and those
// the section lacks, leaving the others as the file holds them; the same
// rule for a file that never had options.
void SaveCuttingOptionChanges(IniFile& ini, const CuttingOptions& options, const CuttingOptions& base);
