/*
 * Describes each named field and flag of the cutter settings record in two constexpr tables, and
 * reads and writes record fields through the byte offsets those tables hold. Name lookups ignore
 * case and return pointers into the tables, so the pointers stay valid for the whole program.
 * Numeric fields are copied with memcpy at their offset in the width their FieldType gives, and
 * text fields are NUL-padded byte arrays. A compile-time check rejects any entry that runs past
 * the spares or into the next entry, and the defaults come from the same table.
 */
#include "settings/settings_fields.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>

#include "settings/text_utils.h"

namespace {

using FT = FieldType;
using FU = FieldUnit;

// The width of one per-tool slot, which is the step between tool N and tool N+1 in the velocity
// and force arrays.
constexpr std::size_t kInt32 = sizeof(std::int32_t);

// Tools are counted from 1, so Velocity(1) is the offset of dmVelocity itself and Velocity(3) lies
// 8 bytes past it; the compile-time check below catches a slot that overlaps the next field.
constexpr std::size_t Velocity(int tool) {
  return offsetof(CutterSettings, dmVelocity) + kInt32 * static_cast<std::size_t>(tool - 1);
}
// Same layout as Velocity: Force(8) lies 28 bytes past dmForce.
constexpr std::size_t Force(int tool) {
  return offsetof(CutterSettings, dmForce) + kInt32 * static_cast<std::size_t>(tool - 1);
}

// Record order. The tool captions follow the pen colours tools 1..8 are bound to.
constexpr std::array kFields{
    SettingsField{"dmDeviceName", offsetof(CutterSettings, dmDeviceName), FT::FtText, 0, "KOVA CUTTER",
                  FU::FuText, 0, "", false},
    SettingsField{"dmSize", offsetof(CutterSettings, dmSize), FT::FtInt32, kCutterSettingsSize, nullptr,
                  FU::FuBytes, 0, "", true},
    SettingsField{"dmScale", offsetof(CutterSettings, dmScale), FT::FtInt16, 100, nullptr, FU::FuPercent, 0,
                  "Scaling", false},
    SettingsField{"dmCopies", offsetof(CutterSettings, dmCopies), FT::FtInt16, 1, nullptr, FU::FuCount, 0,
                  "Copy Count", false},
    SettingsField{"Flags", offsetof(CutterSettings, Flags), FT::FtInt32, 0x94, nullptr, FU::FuFlags, 0, "",
                  false},
    SettingsField{"dmFindOrigin", offsetof(CutterSettings, dmFindOrigin), FT::FtEnum8, FoNone, nullptr,
                  FU::FuEnum, 0, "Find Origin", false},
    SettingsField{"dmJobSpace", offsetof(CutterSettings, dmJobSpace), FT::FtInt32, 127, nullptr,
                  FU::FuPlotterUnits, 3, "Space Between Jobs or auto", false},
    SettingsField{"dmWeedSpace", offsetof(CutterSettings, dmWeedSpace), FT::FtInt32, 101, nullptr,
                  FU::FuPlotterUnits, 2, "Weed Border Distance", false},
    SettingsField{"dmStepCount", offsetof(CutterSettings, dmStepCount), FT::FtInt32, 1, nullptr, FU::FuCount,
                  0, "Copies/Row", false},
    SettingsField{"dmMinimumVector", offsetof(CutterSettings, dmMinimumVector), FT::FtInt32, 10, nullptr,
                  FU::FuPlotterUnits, 3, "Minimum Vector Length", false},
    SettingsField{"dmSamePoint", offsetof(CutterSettings, dmSamePoint), FT::FtInt32, 10, nullptr,
                  FU::FuNumber, 0, "Same Point Distance", false},
    SettingsField{"dmVelocity1", Velocity(1), FT::FtInt32, 66, nullptr, FU::FuSpeed, 0,
                  "Speed Applied To Black Tool #1", false},
    SettingsField{"dmVelocity2", Velocity(2), FT::FtInt32, 66, nullptr, FU::FuSpeed, 0,
                  "Speed Applied To Red Tool #2", false},
    SettingsField{"dmVelocity3", Velocity(3), FT::FtInt32, 66, nullptr, FU::FuSpeed, 0,
                  "Speed Applied To Green Tool #3", false},
    SettingsField{"dmVelocity4", Velocity(4), FT::FtInt32, 66, nullptr, FU::FuSpeed, 0,
                  "Speed Applied To Yellow Tool #4", false},
    SettingsField{"dmVelocity5", Velocity(5), FT::FtInt32, 66, nullptr, FU::FuSpeed, 0,
                  "Speed Applied To Blue Tool #5", false},
    SettingsField{"dmVelocity6", Velocity(6), FT::FtInt32, 66, nullptr, FU::FuSpeed, 0,
                  "Speed Applied To Magenta Tool #6", false},
    SettingsField{"dmVelocity7", Velocity(7), FT::FtInt32, 66, nullptr, FU::FuSpeed, 0,
                  "Speed Applied To Cyan Tool #7", false},
    SettingsField{"dmVelocity8", Velocity(8), FT::FtInt32, 66, nullptr, FU::FuSpeed, 0,
                  "Speed Applied To Violet Tool #8", false},
    SettingsField{"dmUpVel", offsetof(CutterSettings, dmUpVel), FT::FtInt32, 66, nullptr, FU::FuSpeed, 0,
                  "Speed to travel when tool is up", false},
    SettingsField{"dmUnrollCount", offsetof(CutterSettings, dmUnrollCount), FT::FtInt32, 0, nullptr,
                  FU::FuCount, 0, "Unroll Media Before Plot Count", false},
    SettingsField{"dmUnrollVel", offsetof(CutterSettings, dmUnrollVel), FT::FtInt32, 20, nullptr, FU::FuSpeed,
                  0, "Speed to pull media off roll", false},
    SettingsField{"dmEdgeOffset", offsetof(CutterSettings, dmEdgeOffset), FT::FtInt32, 508, nullptr,
                  FU::FuPlotterUnits, 3, "Edge Offset", false},
    SettingsField{"dmForce1", Force(1), FT::FtInt32, 12, nullptr, FU::FuForce, 0,
                  "Force Applied To Black Tool #1", false},
    SettingsField{"dmForce2", Force(2), FT::FtInt32, 6, nullptr, FU::FuForce, 0,
                  "Force Applied To Red Tool #2", false},
    SettingsField{"dmForce3", Force(3), FT::FtInt32, 12, nullptr, FU::FuForce, 0,
                  "Force Applied To Green Tool #3", false},
    SettingsField{"dmForce4", Force(4), FT::FtInt32, 12, nullptr, FU::FuForce, 0,
                  "Force Applied To Yellow Tool #4", false},
    SettingsField{"dmForce5", Force(5), FT::FtInt32, 12, nullptr, FU::FuForce, 0,
                  "Force Applied To Blue Tool #5", false},
    SettingsField{"dmForce6", Force(6), FT::FtInt32, 12, nullptr, FU::FuForce, 0,
                  "Force Applied To Magenta Tool #6", false},
    SettingsField{"dmForce7", Force(7), FT::FtInt32, 12, nullptr, FU::FuForce, 0,
                  "Force Applied To Cyan Tool #7", false},
    SettingsField{"dmForce8", Force(8), FT::FtInt32, 12, nullptr, FU::FuForce, 0,
                  "Force Applied To Violet Tool #8", false},
    SettingsField{"dmOvercut", offsetof(CutterSettings, dmOvercut), FT::FtInt32, 0, nullptr,
                  FU::FuPlotterUnits, 3, "Overcut", false},
    SettingsField{"dmTiled", offsetof(CutterSettings, dmTiled), FT::FtInt32, 8128, nullptr,
                  FU::FuPlotterUnits, 3, "Tile Distance", false},
};

// Lookup returns the first entry whose name matches. group holds the bits cleared before this flag
// is set, so the rotate, sort and loop flags each share a group and only one of a group stays set,
// while a group of 0 leaves the other bits alone.
constexpr std::array kFlags{
    SettingsFlag{"DMF_COMBINE", DMF_COMBINE, 0, "Combine Polygons: Yes"},
    SettingsFlag{"DMF_ROTATE90", DMF_ROTATE90, DMF_ROTATEMASK, "Rotate Image: Rotate 90°"},
    SettingsFlag{"DMF_SORTDISTANCE", DMF_SORTDISTANCE, DMF_SORTMASK, "Sort Method: Distance"},
    SettingsFlag{"DMF_SORTINCX", DMF_SORTINCX, DMF_SORTMASK, "Sort Method: Increasing X"},
    SettingsFlag{"DMF_LOOPCW", DMF_LOOPCW, DMF_LOOPMASK, "Loop Control: All Clockwise"},
    SettingsFlag{"DMF_LOOPCCW", DMF_LOOPCCW, DMF_LOOPMASK, "Loop Control: All CounterClockwise"},
    SettingsFlag{"DMF_MULTIPEN", DMF_MULTIPEN, 0, "Multiple Pen Output: Yes"},
    SettingsFlag{"DMF_ROTATE180", DMF_ROTATE180, DMF_ROTATEMASK, "Rotate Image: Rotate 180°"},
    SettingsFlag{"DMF_ROTATE270", DMF_ROTATE270, DMF_ROTATEMASK, "Rotate Image: Rotate 270°"},
    SettingsFlag{"DMF_MIRRORX", DMF_MIRRORX, 0, "Mirror: Mixxor x axis"},
    SettingsFlag{"DMF_MIRRORY", DMF_MIRRORY, 0, "Mirror: Mirror y axis"},
    SettingsFlag{"DMF_WEEDBORDER", DMF_WEEDBORDER, 0, "Weed Border: Yes"},
    SettingsFlag{"DMF_RUBBER", DMF_RUBBER, 0, "Rubber Mode: Yes"},
    SettingsFlag{"DMF_SENDFORCE", DMF_SENDFORCE, 0, "Send Force To Tool: Yes"},
    SettingsFlag{"DMF_SENDSPEED", DMF_SENDSPEED, 0, "Send Speed To Tool: Yes"},
    SettingsFlag{"DMF_ENDORIGIN", DMF_ENDORIGIN, 0, "End Point: Origin"},
    SettingsFlag{"DMF_UPEQUALDOWN", DMF_UPEQUALDOWN, 0, "Up Speed = Down Speed: Yes"},
    SettingsFlag{"DMF_SORTCLOSEST", DMF_SORTCLOSEST, DMF_SORTMASK, "Sort Method: Closest Point"},
    SettingsFlag{"DMF_SORTDISTNOCOLOR", DMF_SORTDISTNOCOLOR, DMF_SORTMASK, "Sort Method: Distance No Color"},
    SettingsFlag{"DMF_SORTTILED", DMF_SORTTILED, DMF_SORTMASK, "Sort Method: Tiled"},
};

// Indexed by the find-origin value, parallel to kFindOriginCaptions. The array type fixes the
// length at kFoCount: an extra name fails to compile, and a missing one would be left as nullptr.
constexpr std::array<const char*, kFoCount> kFindOriginNames{
    "FO_NONE", "FO_ORIGIN", "FO_ORIGINSKEW", "FO_ORIGINSKEWSCALE", "FO_ORIGINSCALE", "FO_EDGEOFFSET"};
constexpr std::array<const char*, kFoCount> kFindOriginCaptions{
    "None", "Origin Only", "Origin Skew", "Origin Skew Scale", "Origin Scale", "Edge"};

// Every field must lie inside the record and the int32 fields must not
// overlap the next field; a typo in an offset fails the build.
constexpr std::size_t StoredSize(FieldType t) {
  // Bytes a field occupies in the record; the text width comes from the device name's size, since
  // that is the only text field.
  switch (t) {
    case FieldType::FtText:
      return kDeviceNameSize;
    case FieldType::FtInt16:
      return 2;
    case FieldType::FtInt32:
      return 4;
    case FieldType::FtEnum8:
      return 1;
  }
  // Reached only for a value outside the enumerators.
  return 0;
}
// Needs the table sorted by offset, because each entry is checked only against its successor. For
// example, dmScale as an int16 ends 2 bytes after its offset, and that end must not pass dmCopies'
// offset.
constexpr bool FieldsFitAndAscend() {
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    std::size_t end = kFields[i].offset + StoredSize(kFields[i].type);
    // spares marks where the named fields end, so no field may reach into it.
    if (end > offsetof(CutterSettings, spares)) return false;
    if (i + 1 < kFields.size() && end > kFields[i + 1].offset) return false;
  }
  return true;
}
// Evaluated by the compiler, so a bad offset or type stops the build instead of corrupting records
// at run time.
static_assert(FieldsFitAndAscend());

// Comparing the sizes first skips the two lowercase copies when the lengths differ; otherwise
// "DMOVERCUT" equals "dmOvercut".
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ToLower(std::string(a)) == ToLower(std::string(b));
}

// Byte address of the field inside the record; every accessor below goes through it.
unsigned char* At(CutterSettings& record, const SettingsField& field) {
  return reinterpret_cast<unsigned char*>(&record) + field.offset;
}
const unsigned char* At(const CutterSettings& record, const SettingsField& field) {
  return reinterpret_cast<const unsigned char*>(&record) + field.offset;
}

}  // namespace

std::span<const SettingsField> SettingsFields() {
  return kFields;
}
std::span<const SettingsFlag> SettingsFlags() {
  return kFlags;
}

// Linear scan of a small table, with the first match winning.
const SettingsField* FindSettingsField(std::string_view name) {
  for (const SettingsField& f : kFields)
    if (SameText(f.name, name)) return &f;
  return nullptr;
}

const SettingsFlag* FindSettingsFlag(std::string_view name) {
  for (const SettingsFlag& f : kFlags)
    if (SameText(f.name, name)) return &f;
  return nullptr;
}

// Out-of-range values such as -1 or kFoCount give nullptr rather than reading past the array.
const char* FindOriginName(int value) {
  return value >= 0 && value < kFoCount ? kFindOriginNames[static_cast<std::size_t>(value)] : nullptr;
}
const char* FindOriginCaption(int value) {
  return value >= 0 && value < kFoCount ? kFindOriginCaptions[static_cast<std::size_t>(value)] : nullptr;
}

std::size_t FieldSize(const SettingsField& field) {
  return StoredSize(field.type);
}

// memcpy copies the bytes without assuming the field is aligned. An int16 is sign-extended, so
// 0xFFFF reads as -1, while an enum byte reads as 0..255. Text fields give 0.
std::int32_t GetFieldValue(const CutterSettings& record, const SettingsField& field) {
  const unsigned char* p = At(record, field);
  switch (field.type) {
    case FieldType::FtInt16: {
      std::int16_t v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
    case FieldType::FtInt32: {
      std::int32_t v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
    case FieldType::FtEnum8:
      return *p;
    case FieldType::FtText:
      break;
  }
  return 0;
}

// Narrower fields keep only the low bits: 70000 stored in an int16 becomes 4464 (70000 - 65536),
// and an enum byte keeps value mod 256. Callers range-check first. Text fields are ignored here.
void SetFieldValue(CutterSettings& record, const SettingsField& field, std::int32_t value) {
  unsigned char* p = At(record, field);
  switch (field.type) {
    case FieldType::FtInt16: {
      auto v = static_cast<std::int16_t>(value);
      std::memcpy(p, &v, sizeof v);
      break;
    }
    case FieldType::FtInt32:
      std::memcpy(p, &value, sizeof value);
      break;
    case FieldType::FtEnum8:
      *p = static_cast<unsigned char>(value);
      break;
    case FieldType::FtText:
      break;
  }
}

// Enum and text fields start at 0, because their stored byte is read as unsigned.
std::int64_t FieldMinimum(const SettingsField& field) {
  switch (field.type) {
    case FieldType::FtInt16:
      return std::numeric_limits<std::int16_t>::min();
    case FieldType::FtInt32:
      return std::numeric_limits<std::int32_t>::min();
    case FieldType::FtEnum8:
    case FieldType::FtText:
      break;
  }
  return 0;
}

// An enum field's range is 0..kFoCount-1, the find-origin values the name tables cover.
std::int64_t FieldMaximum(const SettingsField& field) {
  switch (field.type) {
    case FieldType::FtInt16:
      return std::numeric_limits<std::int16_t>::max();
    case FieldType::FtInt32:
      return std::numeric_limits<std::int32_t>::max();
    case FieldType::FtEnum8:
      return kFoCount - 1;
    case FieldType::FtText:
      break;
  }
  return 0;
}

// Stops at the first NUL or at the field's end, so a name with no terminator still yields at most
// FieldSize bytes.
std::string GetFieldText(const CutterSettings& record, const SettingsField& field) {
  const char* p = reinterpret_cast<const char*>(At(record, field));
  std::size_t size = FieldSize(field);
  return std::string(p, std::find(p, p + size, '\0'));
}

// The whole field is zeroed first, so the last byte always ends up NUL. Over-long text is cut to
// size-1 bytes here, although ApplySettingAssignment rejects it before it gets this far.
void SetFieldText(CutterSettings& record, const SettingsField& field, const std::string& text) {
  unsigned char* p = At(record, field);
  std::size_t size = FieldSize(field);
  std::memset(p, 0, size);
  std::memcpy(p, text.data(), std::min(text.size(), size - 1));
}

// Value-initialisation zeroes everything the defaults leave alone, including padding, spares and
// the name's last byte.
CutterSettings DefaultCutterSettings() {
  CutterSettings record{};
  ApplyFieldDefaults(record);
  return record;
}

// Walks every table entry, so the read-only size field and Flags get their defaults too.
void ApplyFieldDefaults(CutterSettings& record) {
  for (const SettingsField& f : kFields) {
    if (f.type == FieldType::FtText) {
      // The name's last byte is left as it is, like the padding and spares.
      unsigned char* p = At(record, f);
      // One byte short of the field, which leaves room for the terminator that the caller's record
      // must already hold.
      std::size_t used = FieldSize(f) - 1;
      std::memset(p, 0, used);
      std::memcpy(p, f.textDefault, std::min(std::strlen(f.textDefault), used));
    } else {
      // Goes through the same narrowing as any other write, so a default out of the field's range
      // would be stored cut down.
      SetFieldValue(record, f, f.def);
    }
  }
}
