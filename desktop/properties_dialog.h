#pragma once
// The cutter properties dialog ("Cutter Properties"): every field and flag of
// the cutter settings record and the display units, laid out in two columns
// of labelled edits and lists built from the settings field table, and the
// cutting options kept beside the record, built from their own table.
//
// It works on copies of the record and the options: each showing fills the
// copies and the controls from the settings; OK reads the controls back and
// writes both into the settings (and marks the record present). Text that is no number or
// does not fit its field is reported and OK keeps the dialog open. Changing
// the units takes effect at once and shows every field again from the stored
// settings, discarding edits not yet confirmed.

#include <QDialog>
#include <functional>
#include <utility>
#include <vector>

#include "settings/cutter_settings.h"
#include "settings/cutting_options.h"
#include "settings/units.h"

class AppSettings;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
struct PropertyRow;

// Modal cutter properties dialog. Shows `settings` (the cutter settings
// record, the cutting options and units), and on OK writes the edited values
// back into `settings` and returns true; Cancel changes nothing (the units
// included) and returns false. With defaults, the record's fields start at
// their defaults for the user to confirm. The caller saves the settings and
// shows the multiple-pen choice as its display colours.
bool ShowPropertiesDialog(QWidget* parent, AppSettings& settings, bool defaults = false);

class PropertiesDialog : public QDialog {
  Q_OBJECT

 public:
  explicit PropertiesDialog(AppSettings& settings, QWidget* parent = nullptr, bool defaults = false);

  // Fills the copy and every control from the settings.
  void FormShow();
  // The copy the controls were filled from.
  const CutterSettings& UserDevMode() const { return copy_; }

  // The unit shown beside an edit (by the edit's name, as Edit() takes it);
  // nullptr for an edit without one.
  QLabel* UnitLabel(const QString& name) const;
  QScrollArea* Rows() const { return rows_; }

  // Controls by the name of their field ("dmWeedSpace"), of their cutting
  // option ("BladeOffset") or their caption
  // ("Sort Method", "Units", "Force Applied To Pen"); nullptr when none.
  QLineEdit* Edit(const QString& name) const;
  QComboBox* List(const QString& name) const;

  // Shows the user why OK was refused: a message box unless replaced.
  std::function<void(const QString&)> showMessage;
  // Shows the unusual values OK stores anyway: a message box unless replaced.
  std::function<void(const QString&)> showWarning;

  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct Control {
    const PropertyRow* row;
    QWidget* widget;
  };

  void AddColumn(class QGridLayout* grid, const std::vector<PropertyRow>& rows);
  void UnitsCBChange(int index);
  void Mirror(QLineEdit* a, QLineEdit* b);
  // Reads every control into record and options; the refused entries'
  // messages and the first refused control.
  std::vector<std::string> ReadControls(CutterSettings& record, CuttingOptions& options,
                                        QWidget*& firstRefused);

  AppSettings& settings_;
  const bool defaults_;
  // The units the dialog shows; the settings' units change only on OK.
  UnitSystem units_ = UEnglish;
  CutterSettings copy_{};
  CuttingOptions optionsCopy_;
  std::vector<Control> controls_;
  QComboBox* unitsCB_ = nullptr;
  QScrollArea* rows_ = nullptr;
  // The unit beside each edit that has one (lengths follow the units).
  std::vector<std::pair<const PropertyRow*, QLabel*>> unitLabels_;
  void ShowUnitsBeside(UnitSystem units);
  // The dialog's size: all of it, or as much as its screen has room for
  // (the rows scroll then).
  void FitToScreen();
};
