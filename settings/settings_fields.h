#pragma once
// The one description of the cutter settings record's fields and flag bits:
// the name a user types, where the field lives in the 260-byte record, its
// type, default, unit and caption in the properties dialog. Defaults, the
// settings command and anything else that walks the record read it from here.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "settings/app_settings.h"

// How a field is stored in the record.
enum class FieldType { FtText, FtInt16, FtInt32, FtEnum8 };

// What a field's number means.
enum class FieldUnit {
  FuText,          // the device name
  FuBytes,         // the record size
  FuPlotterUnits,  // a length in 1/1016 inch
  FuPercent,
  FuCount,
  FuSpeed,
  FuForce,
  FuEnum,    // an FoType
  FuFlags,   // the DMF_ bit set
  FuNumber,  // a plain number without a unit
};

struct SettingsField {
  const char* name;    // as users type it: "dmOvercut", "dmVelocity3"
  std::size_t offset;  // byte offset in CutterSettings
  FieldType type;
  std::int32_t def;         // default (numbers)
  const char* textDefault;  // default (text fields), else nullptr
  FieldUnit unit;
  int decimals;       // lengths: decimals shown in inches or centimetres
  const char* label;  // caption in the properties dialog; "" when it has none
  bool readOnly;      // not for users to change (the record size)
};

struct SettingsFlag {
  const char* name;  // "DMF_COMBINE"
  std::int32_t mask;
  std::int32_t group;  // bits that exclude this one (the flag's own group), 0 when none
  const char* label;   // the dialog's choice that sets it
};

std::span<const SettingsField> SettingsFields();
std::span<const SettingsFlag> SettingsFlags();

// Looks a name up without regard to case; nullptr when unknown.
const SettingsField* FindSettingsField(std::string_view name);
const SettingsFlag* FindSettingsFlag(std::string_view name);

// The name and caption of a find-origin method; nullptr beyond FoEdgeoffset.
const char* FindOriginName(int value);     // "FoEdgeoffset"
const char* FindOriginCaption(int value);  // "Edge"

// Numeric fields: the value as stored, and the range the field's type holds.
std::int32_t GetFieldValue(const CutterSettings& record, const SettingsField& field);
void SetFieldValue(CutterSettings& record, const SettingsField& field, std::int32_t value);
std::int64_t FieldMinimum(const SettingsField& field);
std::int64_t FieldMaximum(const SettingsField& field);

// Text fields: the NUL-terminated text, and setting it (at most the field's
// size minus one bytes; the rest of the field is cleared).
std::string GetFieldText(const CutterSettings& record, const SettingsField& field);
void SetFieldText(CutterSettings& record, const SettingsField& field, const std::string& text);
std::size_t FieldSize(const SettingsField& field);

// Writes every field's default into the record. Text fields get all but
// their last byte; padding and spares are left alone.
void ApplyFieldDefaults(CutterSettings& record);
// A record of zeros with every field's default written into it.
CutterSettings DefaultCutterSettings();
