// orvexprint settings: shows and changes the cutter settings record stored in
// the settings file. Every field and flag name comes from the record's field
// table, so this command knows no field by name.

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "cli/commands.h"
#include "settings/ini_file.h"
#include "settings/app_settings.h"
#include "settings/settings_fields.h"

namespace {

const char* UnitSuffix(TUnits units) { return units == UMetric ? "cm" : "in"; }

std::string Hex32(std::int32_t value) {
  std::ostringstream s;
  s << "0x" << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << static_cast<std::uint32_t>(value);
  return s.str();
}

// What a field's value means, after the number itself.
std::string Meaning(const TSettingsField& f, std::int32_t v, TUnits units) {
  switch (f.unit) {
    case TFieldUnit::FU_PlotterUnits:
      if (f.offset == offsetof(CutterSettings, dmJobSpace) && v >= JOBSPACE_AUTO) return "auto";
      return PlotterUnitsIntegerToString(v, f.decimals, units) + " " + UnitSuffix(units);
    case TFieldUnit::FU_Percent: return "%";
    case TFieldUnit::FU_Bytes: return "bytes";
    case TFieldUnit::FU_Enum: {
      const char* name = FindOriginName(v);
      return name ? std::string(name) + ", \"" + FindOriginCaption(v) + "\"" : "unknown";
    }
    case TFieldUnit::FU_Flags: return Hex32(v);
    default: return "";
  }
}

// "NAME = VALUE", then the dialog's caption in a column of its own.
void WriteLine(std::ostream& out, const std::string& line, const char* label) {
  out << line;
  if (*label) out << std::string(line.size() < 36 ? 36 - line.size() : 1, ' ') << label;
  out << "\n";
}

void Show(const AppSettings& o, std::ostream& out) {
  const CutterSettings& r = o.UserDevMode;
  out << "Settings file: " << o.SettingsFileName() << "\n"
      << "DevPresent = " << (o.DevPresent() ? 1 : 0) << "\n"
      << "Units = " << (o.Units() == UMetric ? "centimetres" : "inches") << "\n";
  for (const TSettingsField& f : SettingsFields()) {
    std::string value;
    std::string meaning;
    if (f.type == TFieldType::FT_Text) {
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
  for (const TSettingsFlag& f : SettingsFlags())
    WriteLine(out, std::string(f.name) + " = " + (r.HasFlag(f.mask) ? "1" : "0"), f.label);
}

// A length given with a unit ("0.5in", "1.2cm") in whole plotter units.
bool ParseLength(const std::string& text, std::int64_t& value) {
  if (text.size() <= 2 || !(text.ends_with("in") || text.ends_with("cm"))) return false;
  const TUnits units = text.ends_with("in") ? UEnglish : UMetric;
  const std::string number = text.substr(0, text.size() - 2);
  errno = 0;
  char* end = nullptr;
  const long double v = std::strtold(number.c_str(), &end);
  if (errno != 0 || end == number.c_str() || *end != '\0' || !std::isfinite(v)) return false;
  const long double plotterUnits = InchToPlotterUnitsExtended(units, v);
  if (std::fabs(plotterUnits) > 1e12L) return false;  // far outside every field; the range check reports it
  value = static_cast<std::int64_t>(plotterUnits);
  return true;
}

// A numeric field's value: a whole number (decimal or 0x hex), a length with
// a unit for lengths, "auto" for the job space, an FO_ name for the
// find-origin method.
bool ParseNumber(const TSettingsField& field, const std::string& text, std::int64_t& value) {
  std::int32_t parsed = 0;
  if (ParseIniInteger(text, parsed)) {
    value = parsed;
    return true;
  }
  // A whole number too large for 32 bits still reads as one, so the range
  // check can say what is wrong with it.
  const std::size_t start = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  const std::size_t digits = text.size() - start;
  if (digits > 0 && digits <= 18 && text.find_first_not_of("0123456789", start) == std::string::npos) {
    value = std::stoll(text);
    return true;
  }
  if (field.unit == TFieldUnit::FU_PlotterUnits && ParseLength(text, value)) return true;
  if (field.offset == offsetof(CutterSettings, dmJobSpace) && (text == "auto" || text == "Auto")) {
    value = JOBSPACE_AUTO;
    return true;
  }
  if (field.unit == TFieldUnit::FU_Enum) {
    for (int i = 0; i < FO_Count; ++i) {
      if (text == FindOriginName(i)) {
        value = i;
        return true;
      }
    }
  }
  return false;
}

// Applies one NAME=VALUE to record; an error text when it cannot.
std::string Apply(CutterSettings& record, const std::string& assignment) {
  const std::size_t eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0) return "'" + assignment + "' is not NAME=VALUE";
  const std::string name = assignment.substr(0, eq);
  const std::string text = assignment.substr(eq + 1);

  if (const TSettingsFlag* flag = FindSettingsFlag(name)) {
    if (text != "0" && text != "1") return std::string(flag->name) + " takes 0 or 1, not '" + text + "'";
    // The choices of one group exclude each other, as in the properties dialog.
    if (text == "1") record.Flags &= ~flag->group;
    record.SetFlag(flag->mask, text == "1");
    return "";
  }

  const TSettingsField* field = FindSettingsField(name);
  if (!field) return "unknown setting '" + name + "'";
  if (field->readOnly) return std::string(field->name) + " cannot be changed";

  if (field->type == TFieldType::FT_Text) {
    if (text.size() > FieldSize(*field) - 1)
      return std::string(field->name) + " holds at most " + std::to_string(FieldSize(*field) - 1) + " bytes";
    SetFieldText(record, *field, text);
    return "";
  }

  std::int64_t value = 0;
  if (!ParseNumber(*field, text, value)) {
    if (field->unit == TFieldUnit::FU_Enum)
      return std::string(field->name) + " takes 0.." + std::to_string(FO_Count - 1) + " or FO_NONE..FO_EDGEOFFSET, not '" +
             text + "'";
    const char* hint =
        field->unit == TFieldUnit::FU_PlotterUnits ? " (plotter units, or a length such as 0.5in or 1.2cm)" : "";
    return std::string(field->name) + " takes a whole number" + hint + ", not '" + text + "'";
  }
  if (value < FieldMinimum(*field) || value > FieldMaximum(*field))
    return std::string(field->name) + " must lie between " + std::to_string(FieldMinimum(*field)) + " and " +
           std::to_string(FieldMaximum(*field)) + ", not " + text;
  SetFieldValue(record, *field, static_cast<std::int32_t>(value));
  return "";
}

int Save(AppSettings& o, std::ostream& err) {
  if (o.save()) return 0;
  err << "orvexprint settings: " << o.SaveProblem() << "\n";
  return 1;
}

}  // namespace

int RunSettingsCommand(const TArgs& argsIn, std::ostream& out, std::ostream& err) {
  TArgs args = argsIn;
  std::string file;
  if (TakeOption(args, "--settings", file) && !SetSettingsFileName(file))
    throw std::invalid_argument("--settings must be given before the settings are first used");
  if (args.empty()) throw std::invalid_argument("missing action (show, set or defaults)");
  const std::string action = args[0];
  const TArgs rest(args.begin() + 1, args.end());

  // A command-line run has no screen of its own: the desktop window's stored
  // position must pass through unchanged rather than be clamped to a fallback
  // screen size and saved that way.
  AppSettings o(SettingsFileName(), TScreenSize{std::numeric_limits<int>::max(), std::numeric_limits<int>::max()});
  o.load();
  if (!o.LoadProblem().empty()) err << "orvexprint settings: " << o.LoadProblem() << "; using the defaults\n";

  if (action == "show") {
    if (!rest.empty()) throw std::invalid_argument("show takes no further arguments");
    Show(o, out);
    return 0;
  }
  if (action == "defaults") {
    if (!rest.empty()) throw std::invalid_argument("defaults takes no further arguments");
    o.DefaultProperties();
    return Save(o, err);
  }
  if (action == "set") {
    if (rest.empty()) throw std::invalid_argument("set needs at least one NAME=VALUE");
    // All or nothing: the record changes only when every assignment is valid.
    CutterSettings record = o.UserDevMode;
    std::vector<std::string> errors;
    for (const std::string& a : rest) {
      std::string e = Apply(record, a);
      if (!e.empty()) errors.push_back(e);
    }
    if (!errors.empty()) {
      for (const std::string& e : errors) err << "orvexprint settings: " << e << "\n";
      err << "orvexprint settings: nothing changed\n";
      return 1;
    }
    o.UserDevMode = record;
    o.SetDevPresent(true);
    return Save(o, err);
  }
  throw std::invalid_argument("unknown action '" + action + "' (show, set or defaults)");
}
