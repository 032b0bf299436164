#pragma once
// The corrections a cut makes to the cutter settings: two values the command
// language cannot write as stored are replaced (a non-positive unroll speed
// by 15 when the unroll sends speeds, a non-positive copies-per-row count by
// 1 when more than one copy is asked for). They are made in one pass before
// the build, on the settings the build is given, and what changed goes back
// to whoever keeps the settings, to be stored with their next save.
//
// The command writer reads the settings as const and writes the corrected
// values whether or not the pass ran (UnrollSpeed, CopiesPerRow), so the
// text never depends on it.

#include <cstdint>
#include <optional>

#include "settings/cutter_settings.h"

// The unroll speed that replaces one of 0 or less.
inline constexpr std::int32_t kCorrectedUnrollSpeed = 15;

struct SettingsCorrections {
  std::optional<std::int32_t> dmUnrollVel;
  std::optional<std::int32_t> dmStepCount;

  bool Any() const { return dmUnrollVel || dmStepCount; }
  void ApplyTo(CutterSettings& record) const;
  bool operator==(const SettingsCorrections&) const = default;
};

// The unroll speed the unroll commands write: dmUnrollVel, or
// kCorrectedUnrollSpeed when that is 0 or less.
std::int32_t UnrollSpeed(const CutterSettings& dev);

// What a cut with record corrects; nothing when record needs no correction.
SettingsCorrections CorrectionsFor(const CutterSettings& record);

// Corrects record as a cut does and returns what changed.
SettingsCorrections CorrectSettings(CutterSettings& record);
