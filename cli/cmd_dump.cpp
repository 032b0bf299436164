#include <ostream>

#include "cli/commands.h"

int RunDumpCommand(const TArgs& args, std::ostream& out, std::ostream& err) {
  (void)args;
  (void)out;
  err << "orvexprint dump: not built yet\n";
  return 1;
}
