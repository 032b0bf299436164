#pragma once
// The settings object: the cutter settings record (Tedev) plus the window
// position, origin corner, display units, selected port and the hand-entered
// port names, persisted in the user's INI settings file.
//
// The record's 260-byte layout is a file format (the settings file stores the
// raw bytes), so every field offset is pinned by a static_assert below.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "cutjob/form_position.h"
#include "geometry/string_utils.h"  // TUnits

// Find-origin method sent at the start of a job.
enum FO_Type : std::uint8_t {
  FO_NONE = 0,
  FO_ORIGIN = 1,
  FO_ORIGINSKEW = 2,
  FO_ORIGINSKEWSCALE = 3,
  FO_ORIGINSCALE = 4,
  FO_EDGEOFFSET = 5,
};
constexpr int FO_Count = 6;

// The cutter's origin corner as the user picked it in the main window.
enum TOriginLocation : std::int32_t { OL_UL = 0, OL_LL = 1, OL_UR = 2, OL_LR = 3 };

// Feature bits of Tedev::Flags. Bits not named here are kept as they are.
constexpr std::int32_t DMF_COMBINE = 0x4;
constexpr std::int32_t DMF_ROTATE90 = 0x8;
constexpr std::int32_t DMF_SORTDISTANCE = 0x10;
constexpr std::int32_t DMF_SORTINCX = 0x20;
constexpr std::int32_t DMF_LOOPCW = 0x40;
constexpr std::int32_t DMF_LOOPCCW = 0x80;
constexpr std::int32_t DMF_MULTIPEN = 0x100;
constexpr std::int32_t DMF_ROTATE180 = 0x200;
constexpr std::int32_t DMF_ROTATE270 = 0x400;
constexpr std::int32_t DMF_MIRRORX = 0x800;
constexpr std::int32_t DMF_MIRRORY = 0x1000;
constexpr std::int32_t DMF_WEEDBORDER = 0x2000;
constexpr std::int32_t DMF_RUBBER = 0x8000;
constexpr std::int32_t DMF_SENDFORCE = 0x10000;
constexpr std::int32_t DMF_SENDSPEED = 0x20000;
constexpr std::int32_t DMF_ENDORIGIN = 0x40000;
constexpr std::int32_t DMF_UPEQUALDOWN = 0x400000;
constexpr std::int32_t DMF_SORTCLOSEST = 0x800000;
constexpr std::int32_t DMF_SORTDISTNOCOLOR = 0x1000000;
constexpr std::int32_t DMF_SORTTILED = 0x4000000;

// Groups whose bits exclude each other as the properties dialog writes them.
constexpr std::int32_t DMF_SORTMASK = DMF_SORTDISTANCE | DMF_SORTINCX | DMF_SORTCLOSEST | DMF_SORTDISTNOCOLOR | DMF_SORTTILED;
constexpr std::int32_t DMF_LOOPMASK = DMF_LOOPCW | DMF_LOOPCCW;
constexpr std::int32_t DMF_ROTATEMASK = DMF_ROTATE90 | DMF_ROTATE180 | DMF_ROTATE270;
constexpr std::int32_t DMF_MIRRORMASK = DMF_MIRRORX | DMF_MIRRORY;

constexpr int TOOL_COUNT = 8;       // tools 1..8; tool t lives at index t-1
constexpr std::int32_t JOBSPACE_AUTO = 10000;  // dmJobSpace at or above this means "auto"
constexpr std::int32_t TEDEV_SIZE = 260;
constexpr std::size_t DEVICE_NAME_SIZE = 52;

// The head shared with the generic device-mode layout (first 60 bytes).
struct TDevMode {
  char dmDeviceName[DEVICE_NAME_SIZE];  // 8-bit text, NUL-padded
  std::int32_t dmSize;                  // size of the stored record; must be 260
  std::int16_t dmScale;                 // percent
  std::int16_t dmCopies;                // total number of copies
};

// The cutter settings record, stored byte for byte (little-endian) in the
// settings file and copied whole by the properties dialog. Lengths are in
// plotter units of 1/1016 inch.
struct Tedev {
  char dmDeviceName[DEVICE_NAME_SIZE];
  std::int32_t dmSize;
  std::int16_t dmScale;
  std::int16_t dmCopies;
  std::int32_t Flags;            // DMF_... bits
  FO_Type dmFindOrigin;
  std::uint8_t padding[3];
  std::int32_t dmJobSpace;       // >= JOBSPACE_AUTO: "auto"
  std::int32_t dmWeedSpace;
  std::int32_t dmStepCount;      // copies per row
  std::int32_t dmMinimumVector;
  std::int32_t dmSamePoint;
  std::int32_t dmVelocity[TOOL_COUNT];
  std::int32_t dmUpVel;
  std::int32_t dmUnrollCount;
  std::int32_t dmUnrollVel;
  std::int32_t dmEdgeOffset;
  std::int32_t dmForce[TOOL_COUNT];
  std::int32_t dmOvercut;        // 0: none
  std::int32_t dmTiled;          // tile distance of the Tiled sort
  std::uint8_t spares[84];

  bool HasFlag(std::int32_t mask) const { return (Flags & mask) != 0; }
  void SetFlag(std::int32_t mask, bool on) { Flags = on ? (Flags | mask) : (Flags & ~mask); }
};

static_assert(std::endian::native == std::endian::little, "the stored record is little-endian");
static_assert(sizeof(TDevMode) == 60);
static_assert(sizeof(Tedev) == TEDEV_SIZE);
static_assert(std::is_trivially_copyable_v<Tedev> && std::is_standard_layout_v<Tedev>);
static_assert(offsetof(Tedev, dmDeviceName) == 0);
static_assert(offsetof(Tedev, dmSize) == 52);
static_assert(offsetof(Tedev, dmScale) == 56);
static_assert(offsetof(Tedev, dmCopies) == 58);
static_assert(offsetof(Tedev, Flags) == 60);
static_assert(offsetof(Tedev, dmFindOrigin) == 64 && sizeof(FO_Type) == 1);
static_assert(offsetof(Tedev, padding) == 65);
static_assert(offsetof(Tedev, dmJobSpace) == 68);
static_assert(offsetof(Tedev, dmWeedSpace) == 72);
static_assert(offsetof(Tedev, dmStepCount) == 76);
static_assert(offsetof(Tedev, dmMinimumVector) == 80);
static_assert(offsetof(Tedev, dmSamePoint) == 84);
static_assert(offsetof(Tedev, dmVelocity) == 88);
static_assert(offsetof(Tedev, dmUpVel) == 120);
static_assert(offsetof(Tedev, dmUnrollCount) == 124);
static_assert(offsetof(Tedev, dmUnrollVel) == 128);
static_assert(offsetof(Tedev, dmEdgeOffset) == 132);
static_assert(offsetof(Tedev, dmForce) == 136);
static_assert(offsetof(Tedev, dmOvercut) == 168);
static_assert(offsetof(Tedev, dmTiled) == 172);
static_assert(offsetof(Tedev, spares) == 176);
static_assert(offsetof(TDevMode, dmSize) == offsetof(Tedev, dmSize) &&
              offsetof(TDevMode, dmScale) == offsetof(Tedev, dmScale) &&
              offsetof(TDevMode, dmCopies) == offsetof(Tedev, dmCopies));

// The vertex file the drawing program's export script writes.
inline constexpr const char* VERTEX_FILE_NAME = "/tmp/DivEduro.tmp";
// The settings file when none is given, before environment expansion.
inline constexpr const char* DEFAULT_SETTINGS_FILE = "%HOME%/.OrvexPrintMac.ini";
// The one section of the settings file.
inline constexpr const char* SETTINGS_SECTION = "settings";
// The main window's position when the file holds none.
inline constexpr TFormPosition DEFAULT_MAIN_POSITION{0, 0, 953, 480};

// Plain byte copy (kept for callers that copy records by size).
void mymove(const void* source, void* destination, std::size_t count);

class Toption {
 public:
  // Works on the settings file fileName; the screen size for clamping the
  // window position defaults to the platform's (ScreenWidth/ScreenHeight).
  // The constructor does not read the file: call load().
  explicit Toption(std::string fileName, std::optional<TScreenSize> screen = std::nullopt);

  // --- stored state --------------------------------------------------------
  bool FDevPresent = false;            // record set by the user: stored and honoured for rotation
  TFormPosition FMainPosition = DEFAULT_MAIN_POSITION;
  TOriginLocation FOriginLocation = OL_UR;
  std::string FPrinter;                // selected output port name
  std::string FFileName;               // vertex file name
  TUnits FUnits = UEnglish;
  Tedev UserDevMode{};
  std::vector<std::string> manualports;  // port names entered by hand

  // --- properties ------------------------------------------------------------
  bool DevPresent() const { return FDevPresent; }
  void SetDevPresent(bool value) { FDevPresent = value; }
  bool DisplayColors() const { return getcolor(); }
  void SetDisplayColors(bool value) { setcolor(value); }
  const std::string& FileName() const { return FFileName; }
  const TFormPosition& MainPosition() const { return FMainPosition; }
  void SetMainPosition(const TFormPosition& p) { FMainPosition = p; }
  bool MirrorX() const { return GetMirX(); }
  bool MirrorY() const { return GetMirY(); }
  TOriginLocation OriginLocation() const { return FOriginLocation; }
  void SetOriginLocation(TOriginLocation value) { FOriginLocation = value; }
  const std::string& PrinterName() const { return FPrinter; }
  void SetPrinterName(const std::string& name) { FPrinter = name; }
  int rotation() const { return GetRot(); }
  TUnits Units() const { return FUnits; }
  void SetUnits(TUnits value) { FUnits = value; }

  // The settings file this object reads and writes.
  const std::string& SettingsFileName() const { return settingsFile_; }
  // Screen size used to clamp the window position.
  TScreenSize Screen() const;
  // Why the last load fell back to defaults (unreadable file, damaged record);
  // empty when it did not.
  const std::string& LoadProblem() const { return FLoadProblem; }
  // Why the last save failed; empty after a successful one.
  const std::string& SaveProblem() const { return FSaveProblem; }

  // --- operations ------------------------------------------------------------
  // Writes the default record into UserDevMode (padding, spares and the name's
  // last byte untouched) and clears FDevPresent.
  void DefaultProperties();
  // Reads the settings file. A missing, unreadable or malformed file gives the
  // defaults; the file itself is never written here.
  void load();
  // Writes the settings file (keeping keys and sections it does not own),
  // replacing it atomically. Returns false, logs and leaves the old file
  // intact when the file cannot be written.
  bool save();

  bool getcolor() const;
  void setcolor(bool value);  // also sets FDevPresent, so the next save stores the record
  bool GetMirX() const;
  bool GetMirY() const;
  int GetRot() const;  // 0, 90, 180 or 270 degrees

 private:
  std::string settingsFile_;
  std::optional<TScreenSize> screen_;
  std::string FLoadProblem;
  std::string FSaveProblem;
};

// The process-wide settings file name: the one set by SetSettingsFileName, or
// DEFAULT_SETTINGS_FILE with the environment expanded.
std::string SettingsFileName();
// Sets the file opt() will use. Returns false (and changes nothing) once opt()
// has been created.
bool SetSettingsFileName(const std::string& fileName);

// The process-wide settings object: created and loaded on first use.
Toption& opt();
