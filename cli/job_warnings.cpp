/*
 * Writes each job warning on its own line on err, prefixed with the command and the quoted file
 * name.
 */
#include "cli/job_warnings.h"

void PrintJobWarnings(const std::vector<std::string>& warnings, const std::string& fileName,
                      const std::string& command, std::ostream& err) {
  for (const std::string& warning : warnings)
    err << "orvexprint " << command << ": warning: \"" << fileName << "\": " << warning << "\n";
}
