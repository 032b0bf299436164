#pragma once
// The settings object: the cutter settings record (CutterSettings) plus the window
// position, origin corner, display units, selected port and the hand-entered
// port names, persisted in the user's INI settings file.

#include <optional>
#include <string>
#include <vector>

#include "settings/cutter_settings.h"
#include "settings/cutting_options.h"
#include "settings/form_position.h"
#include "settings/result.h"
#include "settings/units.h"

// The vertex file the drawing program's export script writes.
inline constexpr const char* kVertexFileName = "/tmp/DivEduro.tmp";
// The settings file when none is given, before environment expansion.
inline constexpr const char* kDefaultSettingsFile = "%HOME%/.OrvexPrintMac.ini";
// The one section of the settings file.
inline constexpr const char* kSettingsSection = "settings";
// The main window's position when the file holds none.
inline constexpr FormPosition kDefaultMainPosition{0, 0, 953, 480};

class AppSettings {
 public:
  // Works on the settings file fileName; the screen size for clamping the
  // window position defaults to the platform's (ScreenWidth/ScreenHeight).
  // The constructor does not read the file: call load().
  explicit AppSettings(std::string fileName, std::optional<ScreenSize> screen = std::nullopt);

  // --- stored state --------------------------------------------------------
  bool devPresent = false;  // record set by the user: stored and honoured for rotation
  FormPosition mainPosition = kDefaultMainPosition;
  OriginCorner originLocation = OlUr;
  std::string printer;         // selected output port name
  std::string vertexFileName;  // vertex file name
  UnitSystem units = UEnglish;
  CutterSettings userDevMode{};
  CuttingOptions cutting;                // options beside the record, in a section of their own
  std::vector<std::string> manualports;  // port names entered by hand

  // --- properties ------------------------------------------------------------
  bool DevPresent() const { return devPresent; }
  void SetDevPresent(bool value) { devPresent = value; }
  bool DisplayColors() const { return MultiPenEnabled(); }
  void SetDisplayColors(bool value) { SetMultiPenEnabled(value); }
  const std::string& FileName() const { return vertexFileName; }
  const FormPosition& MainPosition() const { return mainPosition; }
  void SetMainPosition(const FormPosition& p) { mainPosition = p; }
  bool MirrorX() const { return GetMirX(); }
  bool MirrorY() const { return GetMirY(); }
  OriginCorner OriginLocation() const { return originLocation; }
  void SetOriginLocation(OriginCorner value) { originLocation = value; }
  const std::string& PrinterName() const { return printer; }
  void SetPrinterName(const std::string& name) { printer = name; }
  int Rotation() const { return GetRot(); }
  UnitSystem Units() const { return units; }
  void SetUnits(UnitSystem value) { units = value; }

  // The settings file this object reads and writes.
  const std::string& SettingsFileName() const { return settingsFile_; }
  // Screen size used to clamp the window position.
  ScreenSize Screen() const;
  // Why the last load fell back to defaults (unreadable file, damaged record);
  // empty when it did not.
  const std::string& LoadProblem() const { return loadProblem_; }
  // Why the last save failed; empty after a successful one.
  const std::string& SaveProblem() const { return saveProblem_; }

  // --- operations ------------------------------------------------------------
  // Writes the default record into UserDevMode (padding, spares and the name's
  // last byte untouched) and clears devPresent.
  void DefaultProperties();
  // Reads the settings file. A missing, unreadable or malformed file gives the
  // defaults; the file itself is never written here.
  void Load();
  // Writes what this object changed since it last read or wrote the file
  // into the file as it is now, replacing it atomically: values another
  // program saved meanwhile stay, and a changed field of the cutter settings
  // record (a flag bit, for flags) is written without the rest of the
  // record. Keys the file lacks are written from this object; keys and
  // sections it does not own are kept. The whole read-change-write holds the
  // settings file's lock (FileLock), so concurrent saves keep each other's
  // changes. Returns false, logs and leaves the old file intact when the file
  // cannot be written, the lock is held elsewhere for too long, or a port
  // name new to the file is not one a port can have; the message says why
  // (SaveProblem keeps it until the next save).
  Result Save();

  bool MultiPenEnabled() const;
  void SetMultiPenEnabled(bool value);  // also sets devPresent, so the next save stores the record
  bool GetMirX() const;
  bool GetMirY() const;
  int GetRot() const;  // 0, 90, 180 or 270 degrees

 private:
  std::string settingsFile_;
  std::optional<ScreenSize> screen_;
  std::string loadProblem_;
  std::string saveProblem_;
  // The position as the file holds it, and as load() clamped it to the screen.
  FormPosition storedPosition_ = kDefaultMainPosition;
  FormPosition loadedPosition_ = kDefaultMainPosition;

  // The stored state as this object last read or wrote it: what a save
  // compares with to find this program's own changes.
  struct StoredState {
    bool devPresent = false;
    OriginCorner origin = OlUr;
    std::string printer;
    UnitSystem units = UEnglish;
    CutterSettings record{};
    CuttingOptions cutting;
    std::vector<std::string> manualports;
  };
  StoredState CurrentState() const;
  Result SaveChanges();
  Result WriteChanges(IniFile& ini);
  StoredState base_;
};

// The settings file a program uses when none is given: DEFAULT_SETTINGS_FILE
// with the environment expanded.
std::string DefaultSettingsFileName();
