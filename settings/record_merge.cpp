/*
 * Three-way merge of a CutterSettings record. The result starts as stored. For each field in the
 * field table, ours' bytes replace it only where ours differs from base. Flag fields merge bit by
 * bit through an XOR mask. Bytes that no table field covers are compared byte by byte in a final
 * pass, which the covered array restricts to those bytes.
 */
#include "settings/record_merge.h"

#include <array>
#include <cstring>

#include "settings/settings_fields.h"

namespace {

const unsigned char* Bytes(const CutterSettings& r) {
  return reinterpret_cast<const unsigned char*>(&r);
}
unsigned char* Bytes(CutterSettings& r) {
  return reinterpret_cast<unsigned char*>(&r);
}

}  // namespace

CutterSettings MergeRecordChanges(const CutterSettings& stored, const CutterSettings& base,
                                  const CutterSettings& ours) {
  CutterSettings merged = stored;
  // Zero-initialised, with one entry per byte of the record; the final loop reads it to skip bytes
  // the field table already handled.
  std::array<bool, sizeof(CutterSettings)> covered{};
  for (const SettingsField& f : SettingsFields()) {
    const std::size_t size = FieldSize(f);
    for (std::size_t i = f.offset; i < f.offset + size; ++i) covered[i] = true;
    if (f.unit == FieldUnit::FuFlags) {
      // Bits this program switched win; every other bit stays as stored.
      const std::int32_t changed = GetFieldValue(base, f) ^ GetFieldValue(ours, f);
      // Example: base 0101, ours 0110, so changed is 0011; with stored 1000 the result is (1000 &
      // 1100) | (0110 & 0011) = 1010.
      SetFieldValue(merged, f, (GetFieldValue(stored, f) & ~changed) | (GetFieldValue(ours, f) & changed));
    } else if (std::memcmp(Bytes(base) + f.offset, Bytes(ours) + f.offset, size) != 0) {
      std::memcpy(Bytes(merged) + f.offset, Bytes(ours) + f.offset, size);
    }
  }
  for (std::size_t i = 0; i < sizeof(CutterSettings); ++i)
    if (!covered[i] && Bytes(base)[i] != Bytes(ours)[i]) Bytes(merged)[i] = Bytes(ours)[i];
  return merged;
}
