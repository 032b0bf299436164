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

using K = TPropertyRowKind;

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

bool IsFindOrigin(const TPropertyRow& row) {
  return row.kind == K::PR_Field && row.field->unit == TFieldUnit::FU_Enum;
}

// A cutting option shown as a list: a switch (No/Yes) or a choice by name.
bool IsListOption(const TPropertyRow& row) {
  return row.kind == K::PR_Option &&
         (row.option->unit == TOptionUnit::OU_Switch || row.option->unit == TOptionUnit::OU_Choice);
}

}  // namespace

PropertiesDialog::PropertiesDialog(AppSettings& settings, QWidget* parent, bool defaults)
    : QDialog(parent), FSettings(settings), FDefaults(defaults), FUnits(settings.Units()) {
  setWindowTitle("Cutter Properties");
  ShowMessage = [this](const QString& text) {
    ShowMessageBox(this, QMessageBox::Warning, windowTitle(), text);
  };
  ShowWarning = ShowMessage;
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
  FRows = new QScrollArea;
  FRows->setObjectName("PropertyRowsArea");
  FRows->setWidget(rows);
  FRows->setWidgetResizable(true);
  FRows->setFrameShape(QFrame::NoFrame);
  auto* main = new QVBoxLayout(this);
  main->addWidget(FRows, 1);
  main->addWidget(buttons);

  // The pen edits and tool 2's edits always read the same.
  Mirror(Edit("Force Applied To Pen"), Edit("dmForce2"));
  Mirror(Edit("Speed Applied To Pen"), Edit("dmVelocity2"));
  connect(FUnitsCB, &QComboBox::currentIndexChanged, this, &PropertiesDialog::UnitsCBChange);

  FitToScreen();
  FormShow();
}

void PropertiesDialog::FitToScreen() {
  const QMargins margins = layout()->contentsMargins();
  const QSize rows = FRows->widget()->sizeHint();
  const int scrollBar = FRows->verticalScrollBar()->sizeHint().width();
  const int width = rows.width() + scrollBar + margins.left() + margins.right();
  const int height = rows.height() + layout()->spacing() + margins.top() + margins.bottom() +
                     findChild<QDialogButtonBox*>()->sizeHint().height();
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

void PropertiesDialog::AddColumn(QGridLayout* grid, const std::vector<TPropertyRow>& rows) {
  grid->setVerticalSpacing(2);
  grid->setHorizontalSpacing(12);
  grid->setColumnStretch(1, 1);
  int line = 0;
  for (const TPropertyRow& row : rows) {
    QWidget* control = nullptr;
    if (row.kind == K::PR_Choice || row.kind == K::PR_Units || IsFindOrigin(row) || IsListOption(row)) {
      auto* list = new QComboBox;
      if (row.kind == K::PR_Choice) {
        for (const TChoiceItem& item : row.choice.items) list->addItem(Q(item.text));
      } else if (row.kind == K::PR_Units) {
        for (const char* item : kUnitsItems) list->addItem(item);
        FUnitsCB = list;
      } else if (IsListOption(row) && row.option->unit == TOptionUnit::OU_Choice) {
        for (const char* item : OptionChoices(*row.option)) list->addItem(item);
      } else if (IsListOption(row)) {
        for (const char* item : kSwitchItems) list->addItem(item);
      } else {
        for (int i = 0; FindOriginCaption(i); ++i) list->addItem(FindOriginCaption(i));
      }
      control = list;
    } else {
      control = new QLineEdit;
    }
    const bool byField = row.kind == K::PR_Field;
    control->setObjectName(byField                    ? QString(row.field->name)
                           : row.kind == K::PR_Option ? QString(row.option->name)
                                                      : Q(row.caption));
    const QString tip = Q(PropertyTip(row));
    control->setToolTip(tip);
    auto* label = new QLabel(Q(row.caption));
    label->setBuddy(control);
    label->setToolTip(tip);
    grid->addWidget(label, line, 0);
    grid->addWidget(control, line, 1);
    if (qobject_cast<QLineEdit*>(control) && !UnitBeside(row, UEnglish).empty()) {
      auto* unit = new QLabel;
      unit->setObjectName(control->objectName() + "Unit");
      unit->setMinimumWidth(unit->fontMetrics().horizontalAdvance("cm") + 2);
      unit->setToolTip(tip);
      grid->addWidget(unit, line, 2);
      FUnitLabels.emplace_back(&row, unit);
    }
    FControls.push_back({&row, control});
    ++line;
  }
  grid->setRowStretch(line, 1);  // the shorter column keeps its rows at the top
}

QLabel* PropertiesDialog::UnitLabel(const QString& name) const {
  return findChild<QLabel*>(name + "Unit");
}

void PropertiesDialog::ShowUnitsBeside(TUnits units) {
  for (const auto& [row, label] : FUnitLabels) label->setText(Q(UnitBeside(*row, units)));
}

QLineEdit* PropertiesDialog::Edit(const QString& name) const {
  return findChild<QLineEdit*>(name);
}
QComboBox* PropertiesDialog::List(const QString& name) const {
  return findChild<QComboBox*>(name);
}

void PropertiesDialog::Mirror(QLineEdit* a, QLineEdit* b) {
  connect(a, &QLineEdit::textChanged, b, [b](const QString& text) {
    if (b->text() != text) b->setText(text);
  });
  connect(b, &QLineEdit::textChanged, a, [a](const QString& text) {
    if (a->text() != text) a->setText(text);
  });
}

void PropertiesDialog::showEvent(QShowEvent* event) {
  FUnits = FSettings.Units();
  FormShow();
  QDialog::showEvent(event);
}

void PropertiesDialog::FormShow() {
  FCopy = FSettings.UserDevMode;
  if (FDefaults) ApplyFieldDefaults(FCopy);
  FOptionsCopy = FSettings.cutting;
  const TUnits units = FUnits;
  ShowUnitsBeside(units);
  for (const TControl& c : FControls) {
    const TPropertyRow& row = *c.row;
    if (auto* edit = qobject_cast<QLineEdit*>(c.widget)) {
      edit->setText(Q(row.kind == K::PR_Option ? OptionEntryText(FOptionsCopy, *row.option, units)
                                               : FieldEntryText(FCopy, *row.field, units)));
      continue;
    }
    auto* list = static_cast<QComboBox*>(c.widget);
    const QSignalBlocker quiet(list);
    if (row.kind == K::PR_Units)
      list->setCurrentIndex(units == UMetric ? 1 : 0);
    else if (row.kind == K::PR_Choice)
      list->setCurrentIndex(static_cast<int>(row.choice.IndexOf(FCopy.Flags)));
    else if (row.kind == K::PR_Option)
      list->setCurrentIndex(GetOptionValue(FOptionsCopy, *row.option));
    else
      list->setCurrentIndex(GetFieldValue(FCopy, *row.field));
  }
}

void PropertiesDialog::UnitsCBChange(int index) {
  FUnits = index == 1 ? UMetric : UEnglish;
  FormShow();
}

std::vector<std::string> PropertiesDialog::ReadControls(CutterSettings& record, CuttingOptions& options,
                                                        QWidget*& firstRefused) {
  std::vector<std::string> problems;
  firstRefused = nullptr;
  const TUnits units = FUnitsCB->currentIndex() == 1 ? UMetric : UEnglish;
  for (const TControl& c : FControls) {
    const TPropertyRow& row = *c.row;
    if (row.kind == K::PR_PenForce || row.kind == K::PR_PenSpeed)
      continue;  // reach tool 2 through its own edit
    if (auto* edit = qobject_cast<QLineEdit*>(c.widget)) {
      const std::string text = edit->text().toStdString();
      std::string problem;
      if (row.kind == K::PR_Option) {
        problem = ReadOptionEntry(options, *row.option, text, units, row.caption);
      } else {
        if (IsJobSpaceField(*row.field)) edit->setText(edit->text().toLower());
        problem = ReadFieldEntry(record, *row.field, edit->text().toStdString(), units, row.caption);
      }
      if (problem.empty()) continue;
      problems.push_back(problem);
      if (!firstRefused) firstRefused = edit;
      continue;
    }
    const int index = static_cast<QComboBox*>(c.widget)->currentIndex();
    if (row.kind == K::PR_Choice)
      record.Flags = row.choice.Apply(record.Flags, static_cast<std::size_t>(index));
    else if (row.kind == K::PR_Option)
      SetOptionValue(options, *row.option, index);
    else if (row.kind == K::PR_Field && index >= 0)  // none shown for a value beyond the list: kept
      SetFieldValue(record, *row.field, index);
  }
  return problems;
}

void PropertiesDialog::accept() {
  CutterSettings record = FCopy;
  CuttingOptions options = FOptionsCopy;
  QWidget* firstRefused = nullptr;
  std::vector<std::string> problems = ReadControls(record, options, firstRefused);
  if (problems.empty())
    if (std::string problem = PanelOptionsProblem(options); !problem.empty()) problems.push_back(problem);
  if (!problems.empty()) {
    std::string text;
    for (const std::string& p : problems) text += (text.empty() ? "" : "\n") + p;
    ShowMessage(QString::fromStdString(text));
    if (firstRefused) firstRefused->setFocus();
    return;
  }
  // Unusual values are stored, after telling the user.
  const TEditableSettings before{FSettings.UserDevMode, FSettings.cutting, FSettings.Units()};
  const TEditableSettings after{record, options, FUnits};
  std::string unusual;
  for (const std::string& w : UnusualValueWarnings(before, after, TWarningNames::WN_Captions))
    unusual += (unusual.empty() ? "" : "\n") + w;
  if (!unusual.empty()) ShowWarning(QString::fromStdString(unusual));
  FCopy = record;
  FSettings.UserDevMode = record;
  FOptionsCopy = options;
  FSettings.cutting = options;
  FSettings.SetUnits(FUnitsCB->currentIndex() == 1 ? UMetric : UEnglish);
  FSettings.SetDevPresent(true);
  QDialog::accept();
}

bool ShowPropertiesDialog(QWidget* parent, AppSettings& settings, bool defaults) {
  PropertiesDialog dialog(settings, parent, defaults);
  return dialog.exec() == QDialog::Accepted;
}
