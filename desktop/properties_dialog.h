#pragma once
// The cutter properties dialog ("Cutter Properties"): every field and flag of
// the cutter settings record and the display units, laid out in two columns
// of labelled edits and lists built from the settings field table.
//
// It works on a copy of the record: each showing fills the copy and the
// controls from the settings; OK reads the controls back and writes the
// record into the settings (and marks it present). Text that is no number or
// does not fit its field is reported and OK keeps the dialog open. Changing
// the units takes effect at once and shows every field again from the stored
// settings, discarding edits not yet confirmed.

#include <QDialog>
#include <functional>
#include <vector>

#include "settings/cutter_settings.h"

class AppSettings;
class QComboBox;
class QLineEdit;
struct TPropertyRow;

// Modal cutter properties dialog. Shows `settings` (the cutter settings
// record and units), and on OK writes the edited values back into `settings`
// and returns true; Cancel changes nothing and returns false. The caller
// saves the settings and shows the multiple-pen choice as its display colours.
bool ShowPropertiesDialog(QWidget* parent, AppSettings& settings);

class PropertiesDialog : public QDialog {
  Q_OBJECT

 public:
  explicit PropertiesDialog(AppSettings& settings, QWidget* parent = nullptr);

  // Fills the copy and every control from the settings.
  void FormShow();
  // The copy the controls were filled from.
  const CutterSettings& userdevmode() const { return FCopy; }

  // Controls by the name of their field ("dmWeedSpace") or their caption
  // ("Sort Method", "Units", "Force Applied To Pen"); nullptr when none.
  QLineEdit* Edit(const QString& name) const;
  QComboBox* List(const QString& name) const;

  // Shows the user why OK was refused: a message box unless replaced.
  std::function<void(const QString&)> ShowMessage;

  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct TControl {
    const TPropertyRow* row;
    QWidget* widget;
  };

  void AddColumn(class QGridLayout* grid, const std::vector<TPropertyRow>& rows);
  void UnitsCBChange(int index);
  void Mirror(QLineEdit* a, QLineEdit* b);
  // Reads every control into record; the refused entries' messages and the
  // first refused control.
  std::vector<std::string> ReadControls(CutterSettings& record, QWidget*& firstRefused);

  AppSettings& FSettings;
  CutterSettings FCopy{};
  std::vector<TControl> FControls;
  QComboBox* FUnitsCB = nullptr;
};
