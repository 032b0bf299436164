// orvexprint settings: shows and changes the cutter settings record stored in
// the settings file. Every field and flag name comes from the record's field
// table, so this command knows no field by name.

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "cli/commands.h"
#include "settings/app_settings.h"
#include "settings/ini_file.h"
#include "settings/settings_change.h"
#include "settings/settings_edit.h"
#include "settings/settings_fields.h"
#include "settings/units.h"

namespace {

// "cm" only for UMetric; any other unit system is shown in inches.
const char* UnitSuffix(UnitSystem units) {
  return units == UMetric ? "cm" : "in";
}

// Eight upper-case hex digits after "0x". The unsigned cast keeps a negative flag word from
// printing with a sign; for example, -1 prints as 0xFFFFFFFF.
std::string Hex32(std::int32_t value) {
  std::ostringstream s;
  s << "0x" << std::hex << std::uppercase << std::setw(8) << std::setfill('0')
    << static_cast<std::uint32_t>(value);
  return s.str();
}

// What a field's value means, after the number itself.
std::string Meaning(const SettingsField& f, std::int32_t v, UnitSystem units) {
  // The field's unit decides the text. A job space at or above kJobspaceAuto reads "auto" rather
  // than a length. An enum value with no origin name reads "unknown". An empty result makes Show
  // add no bracket.
  switch (f.unit) {
    case FieldUnit::FuPlotterUnits:
      if (f.offset == offsetof(CutterSettings, dmJobSpace) && v >= kJobspaceAuto) return "auto";
      return PlotterUnitsIntegerToString(v, f.decimals, units) + " " + UnitSuffix(units);
    case FieldUnit::FuPercent:
      return "%";
    case FieldUnit::FuBytes:
      return "bytes";
    case FieldUnit::FuEnum: {
      const char* name = FindOriginName(v);
      return name ? std::string(name) + ", \"" + FindOriginCaption(v) + "\"" : "unknown";
    }
    case FieldUnit::FuFlags:
      return Hex32(v);
    default:
      return "";
  }
}

// "NAME = VALUE", then the dialog's caption in a column of its own.
void WriteLine(std::ostream& out, const std::string& line, const char* label) {
  out << line;
  // Pads the line to column 36 so that captions line up: a 20-character line gets 16 spaces. A
  // line of 36 or more characters still gets one space, and an empty label adds nothing.
  if (*label) out << std::string(line.size() < 36 ? 36 - line.size() : 1, ' ') << label;
  out << "\n";
}

// Prints the file name, DevPresent and the units, then the record's fields, its flags as 0 or 1 by
// mask, and the cutting options, each in its table's order.
void Show(const AppSettings& o, std::ostream& out) {
  const CutterSettings& r = o.userDevMode;
  out << "Settings file: " << o.SettingsFileName() << "\n"
      << "DevPresent = " << (o.DevPresent() ? 1 : 0) << "\n"
      << "Units = " << (o.Units() == UMetric ? "centimetres" : "inches") << "\n";
  for (const SettingsField& f : SettingsFields()) {
    std::string value;
    std::string meaning;
    // Text fields are quoted and have no meaning; numeric fields show the raw integer, then what
    // it means in brackets.
    if (f.type == FieldType::FtText) {
      value = "\"" + GetFieldText(r, f) + "\"";
    } else {
      const std::int32_t v = GetFieldValue(r, f);
      value = std::to_string(v);
      meaning = Meaning(f, v, o.Units());
    }
    std::string line = std::string(f.name) + " = " + value;
    if (!meaning.empty()) line += " (" + meaning + ")";
    WriteLine(out, line, f.label);
  }
  for (const SettingsFlag& f : SettingsFlags())
    WriteLine(out, std::string(f.name) + " = " + (r.HasFlag(f.mask) ? "1" : "0"), f.label);
  for (const OptionField& f : CuttingOptionFields()) {
    const std::int32_t v = GetOptionValue(o.cutting, f);
    std::string line = std::string(f.name) + " = " + std::to_string(v);
    // Plotter-unit options also show their length in the current units, with the option's
    // decimals.
    if (f.unit == OptionUnit::OuPlotterUnits)
      line +=
          " (" + PlotterUnitsIntegerToString(v, f.decimals, o.Units()) + " " + UnitSuffix(o.Units()) + ")";
    if (f.unit == OptionUnit::OuDegrees) line += " (degrees)";
    if (f.unit == OptionUnit::OuMilliseconds) line += " (milliseconds)";
    if (f.unit == OptionUnit::OuSeconds) line += " (seconds)";
    if (f.unit == OptionUnit::OuChoice) line += " (" + OptionChoiceName(f, v) + ")";
    WriteLine(out, line, f.label);
  }
}

// Returns the exit status: 0 when the file was written, otherwise 1 after reporting the save
// problem on err.
int Save(AppSettings& o, std::ostream& err) {
  if (o.Save().IsOk()) return 0;
  err << "orvexprint settings: " << o.SaveProblem() << "\n";
  return 1;
}

// The settings command's words: the file, the action and its assignments.
struct SettingsOptions {
  std::string file;
  std::string action;
  std::vector<std::string> assignments;
};

// Runs the action the chosen subcommand stored. A load problem is reported, but the run goes on
// with the defaults, so show lists them and set or defaults saves over that file.
int RunSettings(const SettingsOptions& options, CliContext& context) {
  std::ostream& out = context.out;
  std::ostream& err = context.err;
  const std::string& action = options.action;

  // A command-line run has no screen of its own: the desktop window's stored
  // position must pass through unchanged rather than be clamped to a fallback
  // screen size and saved that way.
  AppSettings o(options.file.empty() ? DefaultSettingsFileName() : options.file,
                ScreenSize{std::numeric_limits<int>::max(), std::numeric_limits<int>::max()});
  o.Load();
  if (!o.LoadProblem().empty()) err << "orvexprint settings: " << o.LoadProblem() << "; using the defaults\n";

  if (action == "show") {
    Show(o, out);
    return 0;
  }
  if (action == "defaults") {
    o.DefaultProperties();
    return Save(o, err);
  }
  // set: all or nothing; the settings change only when every assignment is valid.
  const EditableSettings before{o.userDevMode, o.cutting, o.Units()};
  EditableSettings after = before;
  const std::vector<std::string> errors = ApplyEditableAssignments(after, options.assignments);
  if (!errors.empty()) {
    for (const std::string& e : errors) err << "orvexprint settings: " << e << "\n";
    err << "orvexprint settings: nothing changed\n";
    return 1;
  }
  // Warnings about unusual values do not stop the change from being saved.
  for (const std::string& w : UnusualValueWarnings(before, after))
    err << "orvexprint settings: warning: " << w << "\n";
  o.userDevMode = after.record;
  o.cutting = after.options;
  o.SetUnits(after.units);
  o.SetDevPresent(true);
  // Change lines are printed only after a successful save, so a failed save reports no changes.
  const int status = Save(o, err);
  if (status == 0)
    for (const std::string& line : DescribeSettingChanges(before, after)) out << line << "\n";
  return status;
}

}  // namespace

void AddSettingsCommand(CLI::App& app, CliContext& context) {
  auto options = std::make_shared<SettingsOptions>();
  CLI::App* settings = app.add_subcommand("settings",
                                          "Shows the cutter settings and the cutting options, changes them "
                                          "by name, or restores the default cutter "
                                          "settings.");
  // --settings belongs to the settings command itself; fallthrough on each subcommand lets it also
  // follow the subcommand's name.
  settings->add_option("--settings", options->file, "the settings file (default ~/.OrvexPrintMac.ini)");
  // Exactly one of show, set or defaults must be given, or CLI11 reports a usage error.
  settings->require_subcommand(1);
  // Every subcommand's callback stores its action in the shared options before calling this,
  // because RunSettings dispatches on that word.
  const auto run = [options, &context] {
    RunCommandBody("settings", context, [&](CliContext& c) { return RunSettings(*options, c); });
  };
  CLI::App* show = settings->add_subcommand(
      "show",
      "Lists every field and flag of the cutter settings record and the cutting options (lengths also in "
      "the current units).");
  show->fallthrough();
  show->callback([options, run] {
    options->action = "show";
    run();
  });
  CLI::App* set = settings->add_subcommand(
      "set",
      "Changes fields (dmOvercut=0.5mm), flags (DMF_SORTCLOSEST=1), the cutting options (BladeOffset=0.25mm, "
      "BladeCornerAngle=30, InsideFirst=1) and Units (in, cm or mm), all or nothing, and prints each change. "
      "Lengths take mm, cm or in; a bare number is plotter units.");
  set->fallthrough();
  // set without any NAME=VALUE is refused by CLI11 as a usage error.
  set->add_option("NAME=VALUE", options->assignments, "the changes")->required();
  set->callback([options, run] {
    options->action = "set";
    run();
  });
  CLI::App* defaults = settings->add_subcommand("defaults", "Restores the default cutter settings record.");
  defaults->fallthrough();
  defaults->callback([options, run] {
    options->action = "defaults";
    run();
  });
}
