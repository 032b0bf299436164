#include "settings/app_settings.h"

#include <cstring>
#include <filesystem>
#include <optional>

#include "settings/file_lock.h"
#include "settings/ini_file.h"
#include "settings/log.h"
#include "settings/port_name.h"
#include "settings/record_merge.h"
#include "settings/settings_fields.h"
#include "settings/text_utils.h"

// The settings file is UTF-8 text. The record's bytes are stored as the
// characters U+0000..U+00FF (each byte value is the code point), escaped like
// every other quoted value, so all 256 byte values survive a save and a load.

namespace {

// Keys of the "settings" section.
const char* const kDevPresent = "DevPresent";
const char* const kManualPorts = "Manual Ports";
const char* const kPrinterName = "PrinterName";
const char* const kDevMode = "DevMode";
const char* const kOriginLocation = "OriginLocation";
const char* const kUnits = "Units";

std::string BytesToText(const unsigned char* bytes, std::size_t count) {
  std::string text;
  text.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    unsigned char b = bytes[i];
    if (b < 0x80) {
      text += static_cast<char>(b);
    } else {
      text += static_cast<char>(0xC0 | (b >> 6));
      text += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return text;
}

// The inverse of BytesToText; nullopt when text holds a character above
// U+00FF or is not valid UTF-8.
std::optional<std::string> TextToBytes(const std::string& text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      bytes += static_cast<char>(c);
      continue;
    }
    // Only the two-byte forms of U+0080..U+00FF (lead byte C2 or C3).
    if ((c != 0xC2 && c != 0xC3) || i + 1 >= text.size()) return std::nullopt;
    auto next = static_cast<unsigned char>(text[++i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    bytes += static_cast<char>(((c & 0x1F) << 6) | (next & 0x3F));
  }
  return bytes;
}

// One line per port, each ended by a line feed.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// Splits at line feeds only, so every other byte of a name reads back as
// written; a last line break does not start another line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t eol = text.find('\n', start);
    if (eol == std::string::npos) eol = text.size();
    lines.push_back(text.substr(start, eol - start));
    start = eol + 1;
  }
  return lines;
}

bool HasStoredPosition(const IniFile& ini) {
  for (const char* key : {"Left", "Top", "Width", "Height"})
    if (ini.ValueExists(kSettingsSection, key)) return true;
  return false;
}

std::string RecordText(const CutterSettings& record) {
  return BytesToText(reinterpret_cast<const unsigned char*>(&record), sizeof record);
}

// The manual ports as the file holds them, nullopt when the key is absent.
std::optional<std::vector<std::string>> StoredManualPorts(const IniFile& ini) {
  if (!ini.ValueExists(kSettingsSection, kManualPorts)) return std::nullopt;
  return SplitLines(UnescapeIniValue(ini.ReadString(kSettingsSection, kManualPorts, "")));
}

// Why the port names cannot be written: a name that is new to the file must
// be one a port can have. Names the file already holds are kept as they are.
std::string PortNamesProblem(const IniFile& ini, const std::string& printer,
                             const std::vector<std::string>& manual) {
  const bool printerKept = ini.ValueExists(kSettingsSection, kPrinterName) &&
                           ini.ReadString(kSettingsSection, kPrinterName, "") == printer;
  if (!printerKept && !StoredPortNameProblem(printer).empty()) return StoredPortNameProblem(printer);
  if (StoredManualPorts(ini) == manual) return "";
  for (const std::string& name : manual)
    if (!StoredPortNameProblem(name).empty()) return StoredPortNameProblem(name);
  return "";
}

void Log(const std::string& line) {
  Logout().AddToLog(line);
}

}  // namespace

AppSettings::AppSettings(std::string fileName, std::optional<ScreenSize> screen)
    : settingsFile_(std::move(fileName)), screen_(screen) {
  DefaultProperties();
  vertexFileName = kVertexFileName;
  base_ = CurrentState();
}

ScreenSize AppSettings::Screen() const {
  return screen_ ? *screen_ : PlatformScreenSize();
}

void AppSettings::DefaultProperties() {
  ApplyFieldDefaults(userDevMode);
  devPresent = false;
}

void AppSettings::Load() {
  const IniFile ini(settingsFile_);
  loadProblem_ = ini.LoadError();
  if (!loadProblem_.empty()) Log("Toption.load " + loadProblem_ + "; using the defaults");

  devPresent = ini.ReadBool(kSettingsSection, kDevPresent, false);
  storedPosition_ = ReadPosition(ini, kSettingsSection, "", kDefaultMainPosition);
  mainPosition = storedPosition_;
  SanityPosition(mainPosition, Screen());
  loadedPosition_ = mainPosition;
  // A file without a position gets the one the window will really have.
  if (!HasStoredPosition(ini)) storedPosition_ = mainPosition;
  manualports = SplitLines(UnescapeIniValue(ini.ReadString(kSettingsSection, kManualPorts, "")));
  printer = ini.ReadString(kSettingsSection, kPrinterName, "");

  std::memset(&userDevMode, 0, sizeof userDevMode);
  const std::optional<std::string> stored =
      TextToBytes(UnescapeIniValue(ini.ReadString(kSettingsSection, "devmode", "")));
  if (devPresent && stored && stored->size() == sizeof userDevMode) {
    std::memcpy(&userDevMode, stored->data(), sizeof userDevMode);
  } else {
    if (devPresent) {
      loadProblem_ = "the stored cutter settings are damaged";
      Log("Toption.load DevMode is not a " + std::to_string(kCutterSettingsSize) +
          "-byte record; using the defaults");
    }
    DefaultProperties();
  }
  if (userDevMode.dmSize != kCutterSettingsSize) {
    loadProblem_ = "the stored cutter settings have the wrong size";
    Log("Toption.load DevMode size " + std::to_string(userDevMode.dmSize) + " is not " +
        std::to_string(kCutterSettingsSize) + "; using the defaults");
    DefaultProperties();
  }

  // Values outside the enumerations fall back to the defaults, so no caller
  // ever sees a corner or unit that does not exist.
  const std::int32_t origin = ini.ReadInteger(kSettingsSection, kOriginLocation, OlUr);
  originLocation = (origin >= OlUl && origin <= OlLr) ? static_cast<OriginCorner>(origin) : OlUr;
  units = ini.ReadInteger(kSettingsSection, kUnits, UEnglish) == UMetric ? UMetric : UEnglish;
  cutting = LoadCuttingOptions(ini);
  vertexFileName = kVertexFileName;
  base_ = CurrentState();
}

AppSettings::StoredState AppSettings::CurrentState() const {
  return {devPresent, originLocation, printer, units, userDevMode, cutting, manualports};
}

Result AppSettings::Save() {
  saveProblem_.clear();
  const Result saved = SaveChanges();
  if (saved.IsFailed()) {
    saveProblem_ = saved.message;
    Log("Toption.save " + saveProblem_);
  }
  return saved;
}

Result AppSettings::SaveChanges() {
  if (userDevMode.dmSize != kCutterSettingsSize) DefaultProperties();
  // Held from reading the file to writing it: a save in another program
  // waits, then sees this one's changes.
  const FileLock lock(settingsFile_, kSettingsLockWait);
  if (lock.Busy()) return Result::Failure("not saved: " + lock.Problem());
  // A lock file that cannot be made (a read-only or missing folder) means the
  // write below cannot be made either; it says why.
  IniFile ini(settingsFile_);
  // Writing now would drop whatever else the unreadable file holds.
  if (!ini.LoadError().empty()) return Result::Failure("not saved: " + ini.LoadError());
  const std::string before = ini.ToText();
  if (const Result written = WriteChanges(ini); !written.IsOk()) return written;
  // Nothing to write leaves the file alone (a read-only one included).
  const bool unchanged = ini.ToText() == before && std::filesystem::exists(settingsFile_);
  if (!unchanged) {
    if (const Result updated = ini.UpdateFile(); !updated.IsOk())
      return Result::Failure("not saved: " + updated.message);
  }
  base_ = CurrentState();
  storedPosition_ = loadedPosition_ = mainPosition;
  return Result::Success();
}

// Puts this object's changes since it last read or wrote the file into ini,
// which holds the file as it is now.
Result AppSettings::WriteChanges(IniFile& ini) {
  const auto missing = [&ini](const char* key) { return !ini.ValueExists(kSettingsSection, key); };
  const bool printerChanged = printer != base_.printer || missing(kPrinterName);
  const bool portsChanged = manualports != base_.manualports || missing(kManualPorts);
  const std::string portProblem = PortNamesProblem(
      ini, printerChanged ? printer : ini.ReadString(kSettingsSection, kPrinterName, ""),
      portsChanged ? manualports : StoredManualPorts(ini).value_or(std::vector<std::string>{}));
  if (!portProblem.empty()) return Result::Failure("not saved: " + portProblem);

  // The cutter settings record: only the fields changed here, over the record the file holds now.
  const bool recordChanged =
      devPresent != base_.devPresent || std::memcmp(&userDevMode, &base_.record, sizeof userDevMode) != 0;
  const std::optional<std::string> stored =
      TextToBytes(UnescapeIniValue(ini.ReadString(kSettingsSection, kDevMode, "")));
  std::optional<CutterSettings> current;  // the whole record the file holds now, if it holds one
  if (ini.ReadBool(kSettingsSection, kDevPresent, false) && stored &&
      stored->size() == sizeof(CutterSettings)) {
    CutterSettings read{};
    std::memcpy(&read, stored->data(), sizeof read);
    if (read.dmSize == kCutterSettingsSize) current = read;
  }
  // A damaged record in the file is replaced by the one in use, or marked
  // absent when the defaults are in use, so the file loads cleanly again.
  const bool storedDamaged = ini.ReadBool(kSettingsSection, kDevPresent, false) && !current;
  if (devPresent && (recordChanged || missing(kDevPresent) || storedDamaged)) {
    CutterSettings record = userDevMode;
    if (current) record = MergeRecordChanges(*current, base_.record, userDevMode);
    ini.WriteBool(kSettingsSection, kDevPresent, true);
    if (TextToBytes(UnescapeIniValue(ini.ReadString(kSettingsSection, kDevMode, ""))) !=
        TextToBytes(RecordText(record)))
      ini.WriteString(kSettingsSection, kDevMode, EscapeIniValue(RecordText(record)));
  } else if (!devPresent && (base_.devPresent || missing(kDevPresent) || storedDamaged)) {
    ini.WriteBool(kSettingsSection, kDevPresent, false);
  }

  // A position this program did not change is left as the file holds it;
  // one the file lacks is written as it was read, not as clamped to this screen.
  if (mainPosition != loadedPosition_)
    SavePosition(ini, kSettingsSection, "", mainPosition);
  else if (!HasStoredPosition(ini))
    SavePosition(ini, kSettingsSection, "", storedPosition_);
  if (portsChanged && StoredManualPorts(ini) != manualports)
    ini.WriteString(kSettingsSection, kManualPorts, EscapeIniValue(JoinLines(manualports)));
  if (printerChanged) ini.WriteString(kSettingsSection, kPrinterName, printer);
  if (originLocation != base_.origin || missing(kOriginLocation))
    ini.WriteInteger(kSettingsSection, kOriginLocation, originLocation);
  if (units != base_.units || missing(kUnits)) ini.WriteInteger(kSettingsSection, kUnits, units);
  SaveCuttingOptionChanges(ini, cutting, base_.cutting);
  return Result::Success();
}

bool AppSettings::MultiPenEnabled() const {
  return userDevMode.HasFlag(DMF_MULTIPEN);
}

void AppSettings::SetMultiPenEnabled(bool value) {
  userDevMode.SetFlag(DMF_MULTIPEN, value);
  devPresent = true;
}

bool AppSettings::GetMirX() const {
  return userDevMode.HasFlag(DMF_MIRRORX);
}
bool AppSettings::GetMirY() const {
  return userDevMode.HasFlag(DMF_MIRRORY);
}

int AppSettings::GetRot() const {
  int angle = 0;
  if (devPresent) {
    if (userDevMode.HasFlag(DMF_ROTATE270))
      angle = 270;
    else if (userDevMode.HasFlag(DMF_ROTATE180))
      angle = 180;
    else if (userDevMode.HasFlag(DMF_ROTATE90))
      angle = 90;
  }
  switch (originLocation) {
    case OlUl:
      angle -= 90;
      if (angle < 0) angle += 360;
      break;
    case OlLl:
      angle += 180;
      if (angle > 270) angle -= 360;
      break;
    case OlUr:
      angle += 90;
      if (angle > 270) angle -= 360;
      break;
    case OlLr:
      break;
  }
  return angle;
}

std::string DefaultSettingsFileName() {
  return ExpandEnvironmentVariables(kDefaultSettingsFile);
}
