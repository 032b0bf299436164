#include "cutjob/settings_corrections.h"

void SettingsCorrections::ApplyTo(CutterSettings& record) const {
  if (dmUnrollVel) record.dmUnrollVel = *dmUnrollVel;
  if (dmStepCount) record.dmStepCount = *dmStepCount;
}

std::int32_t UnrollSpeed(const CutterSettings& dev) {
  return dev.dmUnrollVel <= 0 ? kCorrectedUnrollSpeed : dev.dmUnrollVel;
}

SettingsCorrections CorrectionsFor(const CutterSettings& record) {
  SettingsCorrections corrections;
  // The unroll writes its speed only when it sends speeds.
  if (record.dmUnrollCount != 0 && record.HasFlag(DMF_SENDSPEED) && record.dmUnrollVel <= 0)
    corrections.dmUnrollVel = kCorrectedUnrollSpeed;
  // The trailer's repeat count divides by the copies per row.
  if (record.dmCopies > 1 && record.dmStepCount <= 0) corrections.dmStepCount = 1;
  return corrections;
}

SettingsCorrections CorrectSettings(CutterSettings& record) {
  const SettingsCorrections corrections = CorrectionsFor(record);
  corrections.ApplyTo(record);
  return corrections;
}
