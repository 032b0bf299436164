/*
 * Default bodies for a host without a user: a yes/no question is answered Yes and any other box
 * OK, a save question is declined, and a reported exception is dropped.
 */
#include "app/host.h"

MsgResult Host::MessageBox(const std::string& text, MsgButtons buttons) {
  (void)text;
  return buttons == MsgButtons::MbYesNo || buttons == MsgButtons::MbYesNoCancel ? MsgResult::MrYes
                                                                                : MsgResult::MrOk;
}

std::optional<std::string> Host::AskSaveFileName(const std::string& proposedName) {
  (void)proposedName;
  return std::nullopt;
}

void Host::ReportException(const std::string& where, const std::string& what) {
  (void)where;
  (void)what;
}
