#pragma once
// Merging one program's changes to the cutter settings record into the
// record as the settings file holds it now, so that a save never undoes what
// another program changed meanwhile.

#include "settings/cutter_settings.h"

// The record stored holds, with every field this program changed (ours
// differs from base, the record as this program read it) taken from ours.
// Flags are merged bit by bit; bytes outside the field table (padding,
// spares) byte by byte.
CutterSettings MergeRecordChanges(const CutterSettings& stored, const CutterSettings& base,
                                  const CutterSettings& ours);
