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
inline constexpr const char* VERTEX_FILE_NAME = "/tmp/DivEduro.tmp";
// The settings file when none is given, before environment expansion.
inline constexpr const char* DEFAULT_SETTINGS_FILE = "%HOME%/.OrvexPrintMac.ini";
// The one section of the settings file.
inline constexpr const char* SETTINGS_SECTION = "settings";
// The main window's position when the file holds none.
inline constexpr TFormPosition DEFAULT_MAIN_POSITION{0, 0, 953, 480};

class AppSettings {
 public:
  // Works on the settings file fileName; the screen size for clamping the
  // window position defaults to the platform's (ScreenWidth/ScreenHeight).
  // The constructor does not read the file: call load().
  explicit AppSettings(std::string fileName, std::optional<TScreenSize> screen = std::nullopt);

  // --- stored state --------------------------------------------------------
  bool FDevPresent = false;  // record set by the user: stored and honoured for rotation
  TFormPosition FMainPosition = DEFAULT_MAIN_POSITION;
  TOriginLocation FOriginLocation = OL_UR;
  std::string FPrinter;   // selected output port name
  std::string FFileName;  // vertex file name
  TUnits FUnits = UEnglish;
  CutterSettings UserDevMode{};
  CuttingOptions cutting;                // options beside the record, in a section of their own
  std::vector<std::string> manualports;  // port names entered by hand

  // --- properties ------------------------------------------------------------
  bool DevPresent() const { return FDevPresent; }
  void SetDevPresent(bool value) { FDevPresent = value; }
  bool DisplayColors() const { return MultiPenEnabled(); }
  void SetDisplayColors(bool value) { SetMultiPenEnabled(value); }
  const std::string& FileName() const { return FFileName; }
  const TFormPosition& MainPosition() const { return FMainPosition; }
  void SetMainPosition(const TFormPosition& p) { FMainPosition = p; }
  bool MirrorX() const { return GetMirX(); }
  bool MirrorY() const { return GetMirY(); }
  TOriginLocation OriginLocation() const { return FOriginLocation; }
  void SetOriginLocation(TOriginLocation value) { FOriginLocation = value; }
  const std::string& PrinterName() const { return FPrinter; }
  void SetPrinterName(const std::string& name) { FPrinter = name; }
  int rotation() const { return GetRot(); }
  TUnits Units() const { return FUnits; }
  void SetUnits(TUnits value) { FUnits = value; }

  // The settings file this object reads and writes.
  const std::string& SettingsFileName() const { return settingsFile_; }
  // Screen size used to clamp the window position.
  TScreenSize Screen() const;
  // Why the last load fell back to defaults (unreadable file, damaged record);
  // empty when it did not.
  const std::string& LoadProblem() const { return FLoadProblem; }
  // Why the last save failed; empty after a successful one.
  const std::string& SaveProblem() const { return FSaveProblem; }

  // --- operations ------------------------------------------------------------
  // Writes the default record into UserDevMode (padding, spares and the name's
  // last byte untouched) and clears FDevPresent.
  void DefaultProperties();
  // Reads the settings file. A missing, unreadable or malformed file gives the
  // defaults; the file itself is never written here.
  void load();
  // Writes what this object changed since it last read or wrote the file
  // into the file as it is now, replacing it atomically: values another
  // program saved meanwhile stay, and a changed field of the cutter settings
  // record (a flag bit, for flags) is written without the rest of the
  // record. Keys the file lacks are written from this object; keys and
  // sections it does not own are kept. The whole read-change-write holds the
  // settings file's lock (TFileLock), so concurrent saves keep each other's
  // changes. Returns false, logs and leaves the old file intact when the file
  // cannot be written, the lock is held elsewhere for too long, or a port
  // name new to the file is not one a port can have; the message says why
  // (SaveProblem keeps it until the next save).
  Result save();

  bool MultiPenEnabled() const;
  void SetMultiPenEnabled(bool value);  // also sets FDevPresent, so the next save stores the record
  bool GetMirX() const;
  bool GetMirY() const;
  int GetRot() const;  // 0, 90, 180 or 270 degrees

 private:
  std::string settingsFile_;
  std::optional<TScreenSize> screen_;
  std::string FLoadProblem;
  std::string FSaveProblem;
  // The position as the file holds it, and as load() clamped it to the screen.
  TFormPosition FStoredPosition = DEFAULT_MAIN_POSITION;
  TFormPosition FLoadedPosition = DEFAULT_MAIN_POSITION;

  // The stored state as this object last read or wrote it: what a save
  // compares with to find this program's own changes.
  struct TStoredState {
    bool devPresent = false;
    TOriginLocation origin = OL_UR;
    std::string printer;
    TUnits units = UEnglish;
    CutterSettings record{};
    CuttingOptions cutting;
    std::vector<std::string> manualports;
  };
  TStoredState CurrentState() const;
  Result SaveChanges();
  Result WriteChanges(TIniFile& ini);
  TStoredState FBase;
};

// The settings file a program uses when none is given: DEFAULT_SETTINGS_FILE
// with the environment expanded.
std::string DefaultSettingsFileName();
