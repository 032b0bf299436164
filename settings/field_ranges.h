#pragma once
// The one table of what each numeric field of the cutter settings record may
// hold, shared by the properties dialog and "orvexprint settings set":
// values that cannot work are refused (a copy count below 1, a scale below
// 1 %, anything the field's type cannot hold); values that are only unusual
// (a speed of 500) are stored after a warning.

#include <cstdint>
#include <optional>
#include <utility>

#include "settings/settings_fields.h"

struct FieldRanges {
  std::int64_t lowest;   // smallest value that can work
  std::int64_t highest;  // largest value that can work
  // The range a cutter is usually driven in; none: every workable value is usual.
  std::optional<std::pair<std::int64_t, std::int64_t>> usual;
};

FieldRanges FieldRangesOf(const SettingsField& field);
