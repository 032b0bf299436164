/*
 * Builds and runs the cutter properties dialog from the row tables. AddColumn creates one labelled
 * edit or list per row and records it in controls_. FormShow fills the controls from copies of the
 * stored record and options, and accept reads them back through ReadControls. Nothing reaches the
 * settings until every entry is read and the panel options pass their check; unusual values are
 * stored after a warning. Controls are found by object name, taken from the field or option name,
 * else the caption.
 */
#include "desktop/properties_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "desktop/message_box.h"
#include "desktop/properties_rows.h"
#include "desktop/property_tips.h"
#include "desktop/tool_tips.h"
#include "settings/app_settings.h"
#include "settings/field_entry.h"
#include "settings/settings_change.h"
#include "settings/settings_fields.h"

namespace {

using K = PropertyRowKind;

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// A field row whose unit is an enum gets a list instead of an edit; AddColumn fills it with the
// find-origin captions.
bool IsFindOrigin(const PropertyRow& row) {
  return row.kind == K::PrField && row.field->unit == FieldUnit::FuEnum;
}

// A cutting option shown as a list: a switch (No/Yes) or a choice by name.
bool IsListOption(const PropertyRow& row) {
  return row.kind == K::PrOption &&
         (row.option->unit == OptionUnit::OuSwitch || row.option->unit == OptionUnit::OuChoice);
}

}  // namespace

PropertiesDialog::PropertiesDialog(AppSettings& settings, QWidget* parent, bool defaults)
    : QDialog(parent), settings_(settings), defaults_(defaults), units_(settings.Units()) {
  setWindowTitle("Cutter Properties");
  // Both message hooks start as the same warning box titled with the dialog's title; being public,
  // either can be replaced.
  showMessage = [this](const QString& text) {
    ShowMessageBox(this, QMessageBox::Warning, windowTitle(), text);
  };
  showWarning = showMessage;
  auto* columns = new QHBoxLayout;
  auto* left = new QGridLayout;
  auto* right = new QGridLayout;
  AddColumn(left, LeftPropertyRows());
  AddColumn(right, RightPropertyRows());
  columns->addLayout(left);
  columns->addSpacing(24);
  columns->addLayout(right);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setText("OK");
  buttons->button(QDialogButtonBox::Cancel)->setText("Cancel");
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  buttons->button(QDialogButtonBox::Ok)
      ->setToolTip(
          TipWithKeys("Store these properties; the preview follows them", QKeySequence(Qt::Key_Return)));
  buttons->button(QDialogButtonBox::Cancel)
      ->setToolTip(TipWithKeys("Close without storing anything", QKeySequence(Qt::Key_Escape)));
  connect(buttons, &QDialogButtonBox::accepted, this, &PropertiesDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &PropertiesDialog::reject);

  // The rows scroll when the screen is too small for all of them.
  auto* rows = new QWidget;
  rows->setObjectName("PropertyRows");
  auto* rowsLayout = new QVBoxLayout(rows);
  rowsLayout->addLayout(columns);
  rowsLayout->addStretch();
  rows_ = new QScrollArea;
  rows_->setObjectName("PropertyRowsArea");
  rows_->setWidget(rows);
  rows_->setWidgetResizable(true);
  rows_->setFrameShape(QFrame::NoFrame);
  // Attaching this layout to the dialog makes every control a child of it, which Edit() and List()
  // rely on to find controls by name, so Mirror must come after.
  auto* main = new QVBoxLayout(this);
  main->addWidget(rows_, 1);
  main->addWidget(buttons);

  // The pen edits and tool 2's edits always read the same.
  Mirror(Edit("Force Applied To Pen"), Edit("dmForce2"));
  Mirror(Edit("Speed Applied To Pen"), Edit("dmVelocity2"));
  // unitsCB_ was set by AddColumn when it reached the Units row; FormShow's own index changes
  // don't reach this slot because it blocks each list's signals.
  connect(unitsCB_, &QComboBox::currentIndexChanged, this, &PropertiesDialog::UnitsCBChange);

  FitToScreen();
  // Filled here as well as on each show, so the controls hold values even before the dialog
  // appears.
  FormShow();
}

void PropertiesDialog::FitToScreen() {
  const QMargins margins = layout()->contentsMargins();
  const QSize rows = rows_->widget()->sizeHint();
  const int scrollBar = rows_->verticalScrollBar()->sizeHint().width();
  const int width = rows.width() + scrollBar + margins.left() + margins.right();
  const int height = rows.height() + layout()->spacing() + margins.top() + margins.bottom() +
                     findChild<QDialogButtonBox*>()->sizeHint().height();
  // At least 683 by 568, then capped by the screen: an available area of 1366 by 728 caps the size
  // at 1342 by 680.
  QSize size(std::max(683, width), std::max(568, height));
  if (const QScreen* screen = this->screen()) {
    // Room for the window's frame and title bar, which the size leaves out.
    constexpr int kFrameAllowance = 48;
    const QRect available = screen->availableGeometry();
    size =
        size.boundedTo(QSize(available.width() - kFrameAllowance / 2, available.height() - kFrameAllowance));
  }
  resize(size);
}

void PropertiesDialog::AddColumn(QGridLayout* grid, const std::vector<PropertyRow>& rows) {
  grid->setVerticalSpacing(2);
  grid->setHorizontalSpacing(12);
  grid->setColumnStretch(1, 1);
  int line = 0;
  for (const PropertyRow& row : rows) {
    QWidget* control = nullptr;
    // Units, flag choices, the enum field and switch or choice options become lists; every other
    // row is a line edit.
    if (row.kind == K::PrChoice || row.kind == K::PrUnits || IsFindOrigin(row) || IsListOption(row)) {
      auto* list = new QComboBox;
      if (row.kind == K::PrChoice) {
        for (const ChoiceItem& item : row.choice.items) list->addItem(Q(item.text));
      } else if (row.kind == K::PrUnits) {
        for (const char* item : kUnitsItems) list->addItem(item);
        unitsCB_ = list;
      } else if (IsListOption(row) && row.option->unit == OptionUnit::OuChoice) {
        for (const char* item : OptionChoices(*row.option)) list->addItem(item);
      } else if (IsListOption(row)) {
        for (const char* item : kSwitchItems) list->addItem(item);
      } else {
        // Captions are added until FindOriginCaption(i) tests false.
        for (int i = 0; FindOriginCaption(i); ++i) list->addItem(FindOriginCaption(i));
      }
      control = list;
    } else {
      control = new QLineEdit;
    }
    const bool byField = row.kind == K::PrField;
    // The object name is what Edit() and List() search for; rows that are neither field nor option
    // are named by their caption.
    control->setObjectName(byField                   ? QString(row.field->name)
                           : row.kind == K::PrOption ? QString(row.option->name)
                                                     : Q(row.caption));
    const QString tip = Q(PropertyTip(row));
    control->setToolTip(tip);
    auto* label = new QLabel(Q(row.caption));
    label->setBuddy(control);
    label->setToolTip(tip);
    grid->addWidget(label, line, 0);
    grid->addWidget(control, line, 1);
    // A unit label is made for every edit that has a unit; its text is set later by
    // ShowUnitsBeside in the shown units.
    if (qobject_cast<QLineEdit*>(control) && !UnitBeside(row, UEnglish).empty()) {
      auto* unit = new QLabel;
      unit->setObjectName(control->objectName() + "Unit");
      unit->setMinimumWidth(unit->fontMetrics().horizontalAdvance("cm") + 2);
      unit->setToolTip(tip);
      grid->addWidget(unit, line, 2);
      // &row points into the static row tables, so the pointer stays valid for the dialog's whole
      // life.
      unitLabels_.emplace_back(&row, unit);
    }
    controls_.push_back({&row, control});
    ++line;
  }
  grid->setRowStretch(line, 1);  // the shorter column keeps its rows at the top
}

QLabel* PropertiesDialog::UnitLabel(const QString& name) const {
  return findChild<QLabel*>(name + "Unit");
}

void PropertiesDialog::ShowUnitsBeside(UnitSystem units) {
  for (const auto& [row, label] : unitLabels_) label->setText(Q(UnitBeside(*row, units)));
}

QLineEdit* PropertiesDialog::Edit(const QString& name) const {
  return findChild<QLineEdit*>(name);
}
QComboBox* PropertiesDialog::List(const QString& name) const {
  return findChild<QComboBox*>(name);
}

// Each side copies the other's text only when it differs, so the two textChanged signals don't
// keep setting each other.
void PropertiesDialog::Mirror(QLineEdit* a, QLineEdit* b) {
  connect(a, &QLineEdit::textChanged, b, [b](const QString& text) {
    if (b->text() != text) b->setText(text);
  });
  connect(b, &QLineEdit::textChanged, a, [a](const QString& text) {
    if (a->text() != text) a->setText(text);
  });
}

void PropertiesDialog::showEvent(QShowEvent* event) {
  // Reloads the units from the settings, dropping a units change that was never confirmed by OK.
  units_ = settings_.Units();
  FormShow();
  QDialog::showEvent(event);
}

void PropertiesDialog::FormShow() {
  copy_ = settings_.userDevMode;
  // With defaults, only the copy is reset; the settings keep their values until OK.
  if (defaults_) ApplyFieldDefaults(copy_);
  optionsCopy_ = settings_.cutting;
  const UnitSystem units = units_;
  ShowUnitsBeside(units);
  for (const Control& c : controls_) {
    const PropertyRow& row = *c.row;
    if (auto* edit = qobject_cast<QLineEdit*>(c.widget)) {
      edit->setText(Q(row.kind == K::PrOption ? OptionEntryText(optionsCopy_, *row.option, units)
                                              : FieldEntryText(copy_, *row.field, units)));
      continue;
    }
    auto* list = static_cast<QComboBox*>(c.widget);
    // Blocks the list's signals while its index is set, so filling the Units list doesn't call
    // UnitsCBChange and refill the form again.
    const QSignalBlocker quiet(list);
    if (row.kind == K::PrUnits)
      list->setCurrentIndex(units == UMetric ? 1 : 0);
    else if (row.kind == K::PrChoice)
      list->setCurrentIndex(static_cast<int>(row.choice.IndexOf(copy_.Flags)));
    else if (row.kind == K::PrOption)
      list->setCurrentIndex(GetOptionValue(optionsCopy_, *row.option));
    else
      list->setCurrentIndex(GetFieldValue(copy_, *row.field));
  }
}

void PropertiesDialog::UnitsCBChange(int index) {
  units_ = index == 1 ? UMetric : UEnglish;
  FormShow();
}

std::vector<std::string> PropertiesDialog::ReadControls(CutterSettings& record, CuttingOptions& options,
                                                        QWidget*& firstRefused) {
  std::vector<std::string> problems;
  firstRefused = nullptr;
  // Entries are parsed in the units the list shows now, which equal units_ after any change.
  const UnitSystem units = unitsCB_->currentIndex() == 1 ? UMetric : UEnglish;
  for (const Control& c : controls_) {
    const PropertyRow& row = *c.row;
    if (row.kind == K::PrPenForce || row.kind == K::PrPenSpeed)
      continue;  // reach tool 2 through its own edit
    if (auto* edit = qobject_cast<QLineEdit*>(c.widget)) {
      const std::string text = edit->text().toStdString();
      std::string problem;
      if (row.kind == K::PrOption) {
        problem = ReadOptionEntry(options, *row.option, text, units, row.caption);
      } else {
        // The job space entry is lowercased in the edit itself before it is read, so the edit
        // shows the text that was read.
        if (IsJobSpaceField(*row.field)) edit->setText(edit->text().toLower());
        problem = ReadFieldEntry(record, *row.field, edit->text().toStdString(), units, row.caption);
      }
      if (problem.empty()) continue;
      problems.push_back(problem);
      // Focus later goes to the first refused edit in row order; every problem is still collected.
      if (!firstRefused) firstRefused = edit;
      continue;
    }
    const int index = static_cast<QComboBox*>(c.widget)->currentIndex();
    // A choice list replaces only its group's bits in Flags, leaving all other flags as they were.
    if (row.kind == K::PrChoice)
      record.Flags = row.choice.Apply(record.Flags, static_cast<std::size_t>(index));
    else if (row.kind == K::PrOption)
      SetOptionValue(options, *row.option, index);
    else if (row.kind == K::PrField && index >= 0)  // none shown for a value beyond the list: kept
      SetFieldValue(record, *row.field, index);
  }
  return problems;
}

void PropertiesDialog::accept() {
  // Works on fresh copies, so a refused OK leaves copy_ and optionsCopy_ untouched.
  CutterSettings record = copy_;
  CuttingOptions options = optionsCopy_;
  QWidget* firstRefused = nullptr;
  std::vector<std::string> problems = ReadControls(record, options, firstRefused);
  // The panel check runs only when every entry was read, so entry problems are reported first.
  if (problems.empty())
    if (std::string problem = PanelOptionsProblem(options); !problem.empty()) problems.push_back(problem);
  if (!problems.empty()) {
    std::string text;
    for (const std::string& p : problems) text += (text.empty() ? "" : "\n") + p;
    showMessage(QString::fromStdString(text));
    if (firstRefused) firstRefused->setFocus();
    return;
  }
  // Unusual values are stored, after telling the user.
  const EditableSettings before{settings_.userDevMode, settings_.cutting, settings_.Units()};
  const EditableSettings after{record, options, units_};
  std::string unusual;
  for (const std::string& w : UnusualValueWarnings(before, after, WarningNames::WnCaptions))
    unusual += (unusual.empty() ? "" : "\n") + w;
  if (!unusual.empty()) showWarning(QString::fromStdString(unusual));
  copy_ = record;
  settings_.userDevMode = record;
  optionsCopy_ = options;
  settings_.cutting = options;
  settings_.SetUnits(unitsCB_->currentIndex() == 1 ? UMetric : UEnglish);
  // A confirmed dialog always marks the cutter record as present in the settings.
  settings_.SetDevPresent(true);
  QDialog::accept();
}

bool ShowPropertiesDialog(QWidget* parent, AppSettings& settings, bool defaults) {
  // Runs modally; true only after accept has written the settings.
  PropertiesDialog dialog(settings, parent, defaults);
  return dialog.exec() == QDialog::Accepted;
}
