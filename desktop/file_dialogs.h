#pragma once
// The file dialogs of the desktop app: what Open... offers (vertex files and
// SVG drawings first) and what the "File Output" save dialog offers
// (command files first). Each dialog ends with "All Files (*)".

#include <QStringList>
#include <memory>
#include <optional>
#include <string>

class QFileDialog;
class QWidget;

// The name filters of Open..., the one offered first at the front.
QStringList JobFileFilters();
// The name filters of the save dialog for the command text.
QStringList CommandFileFilters();

// The dialogs, set up but not shown (tests look at them).
std::unique_ptr<QFileDialog> MakeJobFileDialog(QWidget* parent, const std::string& current);
std::unique_ptr<QFileDialog> MakeCommandFileDialog(QWidget* parent, const std::string& proposedName);

// Runs the dialogs; nullopt when the user declines.
std::optional<std::string> AskJobFileName(QWidget* parent, const std::string& current);
std::optional<std::string> AskCommandFileName(QWidget* parent, const std::string& proposedName);
