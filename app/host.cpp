#include "app/host.h"

TMsgResult THost::MessageBox(const std::string& text, TMsgButtons buttons) {
  (void)text;
  return buttons == TMsgButtons::MB_YesNo || buttons == TMsgButtons::MB_YesNoCancel ? TMsgResult::MR_Yes
                                                                                    : TMsgResult::MR_OK;
}

std::optional<std::string> THost::AskSaveFileName(const std::string& proposedName) {
  (void)proposedName;
  return std::nullopt;
}

void THost::ReportException(const std::string& where, const std::string& what) {
  (void)where;
  (void)what;
}
