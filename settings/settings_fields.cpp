#include "settings/settings_fields.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>

#include "settings/text_utils.h"

namespace {

using FT = TFieldType;
using FU = TFieldUnit;

constexpr std::size_t kInt32 = sizeof(std::int32_t);

constexpr std::size_t Velocity(int tool) {
  return offsetof(CutterSettings, dmVelocity) + kInt32 * static_cast<std::size_t>(tool - 1);
}
constexpr std::size_t Force(int tool) {
  return offsetof(CutterSettings, dmForce) + kInt32 * static_cast<std::size_t>(tool - 1);
}

// Record order. The tool captions follow the pen colours tools 1..8 are bound to.
constexpr std::array kFields{
    TSettingsField{"dmDeviceName", offsetof(CutterSettings, dmDeviceName), FT::FT_Text, 0, "KOVA CUTTER",
                   FU::FU_Text, 0, "", false},
    TSettingsField{"dmSize", offsetof(CutterSettings, dmSize), FT::FT_Int32, CUTTER_SETTINGS_SIZE, nullptr,
                   FU::FU_Bytes, 0, "", true},
    TSettingsField{"dmScale", offsetof(CutterSettings, dmScale), FT::FT_Int16, 100, nullptr, FU::FU_Percent,
                   0, "Scaling", false},
    TSettingsField{"dmCopies", offsetof(CutterSettings, dmCopies), FT::FT_Int16, 1, nullptr, FU::FU_Count, 0,
                   "Copy Count", false},
    TSettingsField{"Flags", offsetof(CutterSettings, Flags), FT::FT_Int32, 0x94, nullptr, FU::FU_Flags, 0, "",
                   false},
    TSettingsField{"dmFindOrigin", offsetof(CutterSettings, dmFindOrigin), FT::FT_Enum8, FO_NONE, nullptr,
                   FU::FU_Enum, 0, "Find Origin", false},
    TSettingsField{"dmJobSpace", offsetof(CutterSettings, dmJobSpace), FT::FT_Int32, 127, nullptr,
                   FU::FU_PlotterUnits, 3, "Space Between Jobs or auto", false},
    TSettingsField{"dmWeedSpace", offsetof(CutterSettings, dmWeedSpace), FT::FT_Int32, 101, nullptr,
                   FU::FU_PlotterUnits, 2, "Weed Border Distance", false},
    TSettingsField{"dmStepCount", offsetof(CutterSettings, dmStepCount), FT::FT_Int32, 1, nullptr,
                   FU::FU_Count, 0, "Copies/Row", false},
    TSettingsField{"dmMinimumVector", offsetof(CutterSettings, dmMinimumVector), FT::FT_Int32, 10, nullptr,
                   FU::FU_PlotterUnits, 3, "Minimum Vector Length", false},
    TSettingsField{"dmSamePoint", offsetof(CutterSettings, dmSamePoint), FT::FT_Int32, 10, nullptr,
                   FU::FU_Number, 0, "Same Point Distance", false},
    TSettingsField{"dmVelocity1", Velocity(1), FT::FT_Int32, 66, nullptr, FU::FU_Speed, 0,
                   "Speed Applied To Black Tool #1", false},
    TSettingsField{"dmVelocity2", Velocity(2), FT::FT_Int32, 66, nullptr, FU::FU_Speed, 0,
                   "Speed Applied To Red Tool #2", false},
    TSettingsField{"dmVelocity3", Velocity(3), FT::FT_Int32, 66, nullptr, FU::FU_Speed, 0,
                   "Speed Applied To Green Tool #3", false},
    TSettingsField{"dmVelocity4", Velocity(4), FT::FT_Int32, 66, nullptr, FU::FU_Speed, 0,
                   "Speed Applied To Yellow Tool #4", false},
    TSettingsField{"dmVelocity5", Velocity(5), FT::FT_Int32, 66, nullptr, FU::FU_Speed, 0,
                   "Speed Applied To Blue Tool #5", false},
    TSettingsField{"dmVelocity6", Velocity(6), FT::FT_Int32, 66, nullptr, FU::FU_Speed, 0,
                   "Speed Applied To Magenta Tool #6", false},
    TSettingsField{"dmVelocity7", Velocity(7), FT::FT_Int32, 66, nullptr, FU::FU_Speed, 0,
                   "Speed Applied To Cyan Tool #7", false},
    TSettingsField{"dmVelocity8", Velocity(8), FT::FT_Int32, 66, nullptr, FU::FU_Speed, 0,
                   "Speed Applied To Violet Tool #8", false},
    TSettingsField{"dmUpVel", offsetof(CutterSettings, dmUpVel), FT::FT_Int32, 66, nullptr, FU::FU_Speed, 0,
                   "Speed to travel when tool is up", false},
    TSettingsField{"dmUnrollCount", offsetof(CutterSettings, dmUnrollCount), FT::FT_Int32, 0, nullptr,
                   FU::FU_Count, 0, "Unroll Media Before Plot Count", false},
    TSettingsField{"dmUnrollVel", offsetof(CutterSettings, dmUnrollVel), FT::FT_Int32, 20, nullptr,
                   FU::FU_Speed, 0, "Speed to pull media off roll", false},
    TSettingsField{"dmEdgeOffset", offsetof(CutterSettings, dmEdgeOffset), FT::FT_Int32, 508, nullptr,
                   FU::FU_PlotterUnits, 3, "Edge Offset", false},
    TSettingsField{"dmForce1", Force(1), FT::FT_Int32, 12, nullptr, FU::FU_Force, 0,
                   "Force Applied To Black Tool #1", false},
    TSettingsField{"dmForce2", Force(2), FT::FT_Int32, 6, nullptr, FU::FU_Force, 0,
                   "Force Applied To Red Tool #2", false},
    TSettingsField{"dmForce3", Force(3), FT::FT_Int32, 12, nullptr, FU::FU_Force, 0,
                   "Force Applied To Green Tool #3", false},
    TSettingsField{"dmForce4", Force(4), FT::FT_Int32, 12, nullptr, FU::FU_Force, 0,
                   "Force Applied To Yellow Tool #4", false},
    TSettingsField{"dmForce5", Force(5), FT::FT_Int32, 12, nullptr, FU::FU_Force, 0,
                   "Force Applied To Blue Tool #5", false},
    TSettingsField{"dmForce6", Force(6), FT::FT_Int32, 12, nullptr, FU::FU_Force, 0,
                   "Force Applied To Magenta Tool #6", false},
    TSettingsField{"dmForce7", Force(7), FT::FT_Int32, 12, nullptr, FU::FU_Force, 0,
                   "Force Applied To Cyan Tool #7", false},
    TSettingsField{"dmForce8", Force(8), FT::FT_Int32, 12, nullptr, FU::FU_Force, 0,
                   "Force Applied To Violet Tool #8", false},
    TSettingsField{"dmOvercut", offsetof(CutterSettings, dmOvercut), FT::FT_Int32, 0, nullptr,
                   FU::FU_PlotterUnits, 3, "Overcut", false},
    TSettingsField{"dmTiled", offsetof(CutterSettings, dmTiled), FT::FT_Int32, 8128, nullptr,
                   FU::FU_PlotterUnits, 3, "Tile Distance", false},
};

constexpr std::array kFlags{
    TSettingsFlag{"DMF_COMBINE", DMF_COMBINE, 0, "Combine Polygons: Yes"},
    TSettingsFlag{"DMF_ROTATE90", DMF_ROTATE90, DMF_ROTATEMASK, "Rotate Image: Rotate 90°"},
    TSettingsFlag{"DMF_SORTDISTANCE", DMF_SORTDISTANCE, DMF_SORTMASK, "Sort Method: Distance"},
    TSettingsFlag{"DMF_SORTINCX", DMF_SORTINCX, DMF_SORTMASK, "Sort Method: Increasing X"},
    TSettingsFlag{"DMF_LOOPCW", DMF_LOOPCW, DMF_LOOPMASK, "Loop Control: All Clockwise"},
    TSettingsFlag{"DMF_LOOPCCW", DMF_LOOPCCW, DMF_LOOPMASK, "Loop Control: All CounterClockwise"},
    TSettingsFlag{"DMF_MULTIPEN", DMF_MULTIPEN, 0, "Multiple Pen Output: Yes"},
    TSettingsFlag{"DMF_ROTATE180", DMF_ROTATE180, DMF_ROTATEMASK, "Rotate Image: Rotate 180°"},
    TSettingsFlag{"DMF_ROTATE270", DMF_ROTATE270, DMF_ROTATEMASK, "Rotate Image: Rotate 270°"},
    TSettingsFlag{"DMF_MIRRORX", DMF_MIRRORX, 0, "Mirror: Mixxor x axis"},
    TSettingsFlag{"DMF_MIRRORY", DMF_MIRRORY, 0, "Mirror: Mirror y axis"},
    TSettingsFlag{"DMF_WEEDBORDER", DMF_WEEDBORDER, 0, "Weed Border: Yes"},
    TSettingsFlag{"DMF_RUBBER", DMF_RUBBER, 0, "Rubber Mode: Yes"},
    TSettingsFlag{"DMF_SENDFORCE", DMF_SENDFORCE, 0, "Send Force To Tool: Yes"},
    TSettingsFlag{"DMF_SENDSPEED", DMF_SENDSPEED, 0, "Send Speed To Tool: Yes"},
    TSettingsFlag{"DMF_ENDORIGIN", DMF_ENDORIGIN, 0, "End Point: Origin"},
    TSettingsFlag{"DMF_UPEQUALDOWN", DMF_UPEQUALDOWN, 0, "Up Speed = Down Speed: Yes"},
    TSettingsFlag{"DMF_SORTCLOSEST", DMF_SORTCLOSEST, DMF_SORTMASK, "Sort Method: Closest Point"},
    TSettingsFlag{"DMF_SORTDISTNOCOLOR", DMF_SORTDISTNOCOLOR, DMF_SORTMASK, "Sort Method: Distance No Color"},
    TSettingsFlag{"DMF_SORTTILED", DMF_SORTTILED, DMF_SORTMASK, "Sort Method: Tiled"},
};

constexpr std::array<const char*, FO_Count> kFindOriginNames{
    "FO_NONE", "FO_ORIGIN", "FO_ORIGINSKEW", "FO_ORIGINSKEWSCALE", "FO_ORIGINSCALE", "FO_EDGEOFFSET"};
constexpr std::array<const char*, FO_Count> kFindOriginCaptions{
    "None", "Origin Only", "Origin Skew", "Origin Skew Scale", "Origin Scale", "Edge"};

// Every field must lie inside the record and the int32 fields must not
// overlap the next field; a typo in an offset fails the build.
constexpr std::size_t StoredSize(TFieldType t) {
  switch (t) {
    case TFieldType::FT_Text:
      return DEVICE_NAME_SIZE;
    case TFieldType::FT_Int16:
      return 2;
    case TFieldType::FT_Int32:
      return 4;
    case TFieldType::FT_Enum8:
      return 1;
  }
  return 0;
}
constexpr bool FieldsFitAndAscend() {
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    std::size_t end = kFields[i].offset + StoredSize(kFields[i].type);
    if (end > offsetof(CutterSettings, spares)) return false;
    if (i + 1 < kFields.size() && end > kFields[i + 1].offset) return false;
  }
  return true;
}
static_assert(FieldsFitAndAscend());

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && tolower(std::string(a)) == tolower(std::string(b));
}

unsigned char* At(CutterSettings& record, const TSettingsField& field) {
  return reinterpret_cast<unsigned char*>(&record) + field.offset;
}
const unsigned char* At(const CutterSettings& record, const TSettingsField& field) {
  return reinterpret_cast<const unsigned char*>(&record) + field.offset;
}

}  // namespace

std::span<const TSettingsField> SettingsFields() {
  return kFields;
}
std::span<const TSettingsFlag> SettingsFlags() {
  return kFlags;
}

const TSettingsField* FindSettingsField(std::string_view name) {
  for (const TSettingsField& f : kFields)
    if (SameText(f.name, name)) return &f;
  return nullptr;
}

const TSettingsFlag* FindSettingsFlag(std::string_view name) {
  for (const TSettingsFlag& f : kFlags)
    if (SameText(f.name, name)) return &f;
  return nullptr;
}

const char* FindOriginName(int value) {
  return value >= 0 && value < FO_Count ? kFindOriginNames[static_cast<std::size_t>(value)] : nullptr;
}
const char* FindOriginCaption(int value) {
  return value >= 0 && value < FO_Count ? kFindOriginCaptions[static_cast<std::size_t>(value)] : nullptr;
}

std::size_t FieldSize(const TSettingsField& field) {
  return StoredSize(field.type);
}

std::int32_t GetFieldValue(const CutterSettings& record, const TSettingsField& field) {
  const unsigned char* p = At(record, field);
  switch (field.type) {
    case TFieldType::FT_Int16: {
      std::int16_t v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
    case TFieldType::FT_Int32: {
      std::int32_t v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
    case TFieldType::FT_Enum8:
      return *p;
    case TFieldType::FT_Text:
      break;
  }
  return 0;
}

void SetFieldValue(CutterSettings& record, const TSettingsField& field, std::int32_t value) {
  unsigned char* p = At(record, field);
  switch (field.type) {
    case TFieldType::FT_Int16: {
      auto v = static_cast<std::int16_t>(value);
      std::memcpy(p, &v, sizeof v);
      break;
    }
    case TFieldType::FT_Int32:
      std::memcpy(p, &value, sizeof value);
      break;
    case TFieldType::FT_Enum8:
      *p = static_cast<unsigned char>(value);
      break;
    case TFieldType::FT_Text:
      break;
  }
}

std::int64_t FieldMinimum(const TSettingsField& field) {
  switch (field.type) {
    case TFieldType::FT_Int16:
      return std::numeric_limits<std::int16_t>::min();
    case TFieldType::FT_Int32:
      return std::numeric_limits<std::int32_t>::min();
    case TFieldType::FT_Enum8:
    case TFieldType::FT_Text:
      break;
  }
  return 0;
}

std::int64_t FieldMaximum(const TSettingsField& field) {
  switch (field.type) {
    case TFieldType::FT_Int16:
      return std::numeric_limits<std::int16_t>::max();
    case TFieldType::FT_Int32:
      return std::numeric_limits<std::int32_t>::max();
    case TFieldType::FT_Enum8:
      return FO_Count - 1;
    case TFieldType::FT_Text:
      break;
  }
  return 0;
}

std::string GetFieldText(const CutterSettings& record, const TSettingsField& field) {
  const char* p = reinterpret_cast<const char*>(At(record, field));
  std::size_t size = FieldSize(field);
  return std::string(p, std::find(p, p + size, '\0'));
}

void SetFieldText(CutterSettings& record, const TSettingsField& field, const std::string& text) {
  unsigned char* p = At(record, field);
  std::size_t size = FieldSize(field);
  std::memset(p, 0, size);
  std::memcpy(p, text.data(), std::min(text.size(), size - 1));
}

CutterSettings DefaultCutterSettings() {
  CutterSettings record{};
  ApplyFieldDefaults(record);
  return record;
}

void ApplyFieldDefaults(CutterSettings& record) {
  for (const TSettingsField& f : kFields) {
    if (f.type == TFieldType::FT_Text) {
      // The name's last byte is left as it is, like the padding and spares.
      unsigned char* p = At(record, f);
      std::size_t used = FieldSize(f) - 1;
      std::memset(p, 0, used);
      std::memcpy(p, f.textDefault, std::min(std::strlen(f.textDefault), used));
    } else {
      SetFieldValue(record, f, f.def);
    }
  }
}
