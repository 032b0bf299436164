#pragma once
// The cutter settings record (CutterSettings): the cutter's features, lengths, speeds
// and forces as one fixed 260-byte record, with its flag bits.
//
// The record's 260-byte layout is a file format (the settings file stores the
// raw bytes), so every field offset is pinned by a static_assert below.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// Find-origin method sent at the start of a job.
enum FoType : std::uint8_t {
  FoNone = 0,
  FoOrigin = 1,
  FoOriginskew = 2,
  FoOriginskewscale = 3,
  FoOriginscale = 4,
  FoEdgeoffset = 5,
};
constexpr int kFoCount = 6;

// The cutter's origin corner as the user picked it in the main window.
enum OriginCorner : std::int32_t { OlUl = 0, OlLl = 1, OlUr = 2, OlLr = 3 };

// Feature bits of CutterSettings::Flags. Bits not named here are kept as they are.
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
constexpr std::int32_t DMF_SORTMASK =
    DMF_SORTDISTANCE | DMF_SORTINCX | DMF_SORTCLOSEST | DMF_SORTDISTNOCOLOR | DMF_SORTTILED;
constexpr std::int32_t DMF_LOOPMASK = DMF_LOOPCW | DMF_LOOPCCW;
constexpr std::int32_t DMF_ROTATEMASK = DMF_ROTATE90 | DMF_ROTATE180 | DMF_ROTATE270;
constexpr std::int32_t DMF_MIRRORMASK = DMF_MIRRORX | DMF_MIRRORY;

constexpr int kToolCount = 8;                  // tools 1..8; tool t lives at index t-1
constexpr std::int32_t kJobspaceAuto = 10000;  // dmJobSpace at or above this means "auto"
constexpr std::int32_t kCutterSettingsSize = 260;
constexpr std::size_t kDeviceNameSize = 52;

// The head shared with the generic device-mode layout (first 60 bytes).
struct DevMode {
  char dmDeviceName[kDeviceNameSize];  // 8-bit text, NUL-padded
  std::int32_t dmSize;                 // size of the stored record; must be 260
  std::int16_t dmScale;                // percent
  std::int16_t dmCopies;               // total number of copies
};

// The cutter settings record, stored byte for byte (little-endian) in the
// settings file and copied whole by the properties dialog. Lengths are in
// plotter units of 1/1016 inch.
struct CutterSettings {
  char dmDeviceName[kDeviceNameSize];
  std::int32_t dmSize;
  std::int16_t dmScale;
  std::int16_t dmCopies;
  std::int32_t Flags;  // DMF_... bits
  FoType dmFindOrigin;
  std::uint8_t padding[3];
  std::int32_t dmJobSpace;  // >= JOBSPACE_AUTO: "auto"
  std::int32_t dmWeedSpace;
  std::int32_t dmStepCount;  // copies per row
  std::int32_t dmMinimumVector;
  std::int32_t dmSamePoint;
  std::int32_t dmVelocity[kToolCount];
  std::int32_t dmUpVel;
  std::int32_t dmUnrollCount;
  std::int32_t dmUnrollVel;
  std::int32_t dmEdgeOffset;
  std::int32_t dmForce[kToolCount];
  std::int32_t dmOvercut;  // 0: none
  std::int32_t dmTiled;    // tile distance of the Tiled sort
  std::uint8_t spares[84];

  bool HasFlag(std::int32_t mask) const { return (Flags & mask) != 0; }
  void SetFlag(std::int32_t mask, bool on) { Flags = on ? (Flags | mask) : (Flags & ~mask); }
};

static_assert(std::endian::native == std::endian::little, "the stored record is little-endian");
static_assert(sizeof(DevMode) == 60);
static_assert(sizeof(CutterSettings) == kCutterSettingsSize);
static_assert(std::is_trivially_copyable_v<CutterSettings> && std::is_standard_layout_v<CutterSettings>);
static_assert(offsetof(CutterSettings, dmDeviceName) == 0);
static_assert(offsetof(CutterSettings, dmSize) == 52);
static_assert(offsetof(CutterSettings, dmScale) == 56);
static_assert(offsetof(CutterSettings, dmCopies) == 58);
static_assert(offsetof(CutterSettings, Flags) == 60);
static_assert(offsetof(CutterSettings, dmFindOrigin) == 64 && sizeof(FoType) == 1);
static_assert(offsetof(CutterSettings, padding) == 65);
static_assert(offsetof(CutterSettings, dmJobSpace) == 68);
static_assert(offsetof(CutterSettings, dmWeedSpace) == 72);
static_assert(offsetof(CutterSettings, dmStepCount) == 76);
static_assert(offsetof(CutterSettings, dmMinimumVector) == 80);
static_assert(offsetof(CutterSettings, dmSamePoint) == 84);
static_assert(offsetof(CutterSettings, dmVelocity) == 88);
static_assert(offsetof(CutterSettings, dmUpVel) == 120);
static_assert(offsetof(CutterSettings, dmUnrollCount) == 124);
static_assert(offsetof(CutterSettings, dmUnrollVel) == 128);
static_assert(offsetof(CutterSettings, dmEdgeOffset) == 132);
static_assert(offsetof(CutterSettings, dmForce) == 136);
static_assert(offsetof(CutterSettings, dmOvercut) == 168);
static_assert(offsetof(CutterSettings, dmTiled) == 172);
static_assert(offsetof(CutterSettings, spares) == 176);
static_assert(offsetof(DevMode, dmSize) == offsetof(CutterSettings, dmSize) &&
              offsetof(DevMode, dmScale) == offsetof(CutterSettings, dmScale) &&
              offsetof(DevMode, dmCopies) == offsetof(CutterSettings, dmCopies));
