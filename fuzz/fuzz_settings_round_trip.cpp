// The settings file: load -> save -> load on arbitrary file bytes. The second
// load gives the same settings as the first (the whole record when it is
// stored, every field of the record table otherwise), and a second save
// changes nothing. A file the program refuses to read is never written.

#include <cstdint>
#include <cstring>

#include "fuzz_input_file.h"
#include "settings/app_settings.h"
#include "settings/settings_fields.h"

namespace {

constexpr ScreenSize kScreen{1280, 800};

void ExpectSameSettings(const AppSettings& a, const AppSettings& b) {
  if (a.DevPresent() != b.DevPresent()) FuzzFailure("DevPresent changed");
  if (a.DevPresent()) {
    if (std::memcmp(&a.userDevMode, &b.userDevMode, sizeof a.userDevMode) != 0)
      FuzzFailure("stored record changed");
  } else {
    // Without a stored record only the defaults count; spare bytes are not kept.
    for (const SettingsField& f : SettingsFields()) {
      const bool same = f.type == FieldType::FtText
                            ? GetFieldText(a.userDevMode, f) == GetFieldText(b.userDevMode, f)
                            : GetFieldValue(a.userDevMode, f) == GetFieldValue(b.userDevMode, f);
      if (!same) FuzzFailure(std::string("record field changed: ") + f.name);
    }
  }
  if (!(a.MainPosition() == b.MainPosition())) FuzzFailure("window position changed");
  if (a.OriginLocation() != b.OriginLocation()) FuzzFailure("origin corner changed");
  if (a.Units() != b.Units()) FuzzFailure("units changed");
  if (a.PrinterName() != b.PrinterName()) FuzzFailure("port name changed");
  if (a.manualports != b.manualports) FuzzFailure("manual ports changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzInputFile file(".OrvexPrintMac.ini");
  file.Write(data, size);
  const std::string original(reinterpret_cast<const char*>(data), size);

  AppSettings first(file.path(), kScreen);
  first.Load();
  if (file.Read() != original) FuzzFailure("load wrote the file");
  if (!first.Save().IsOk()) {
    if (file.Read() != original) FuzzFailure("a failed save changed the file");
    return 0;
  }
  const std::string saved = file.Read();

  AppSettings second(file.path(), kScreen);
  second.Load();
  if (!second.LoadProblem().empty())
    FuzzFailure("a saved file does not load cleanly: " + second.LoadProblem());
  ExpectSameSettings(first, second);
  if (!second.Save().IsOk()) FuzzFailure("the second save failed: " + second.SaveProblem());
  if (file.Read() != saved) FuzzFailure("the second save changed the file");
  return 0;
}
