#include <ostream>
#include <stdexcept>
#include <string_view>

#include "settings/log.h"
#include "cli/commands.h"
#include "cli/job_warnings.h"
#include "job/svg/job_file.h"

// orvexprint dump [--input FILE]: the vertex records (of a vertex file, or
// imported from SVG) as the log's tab-separated table, also on standard
// output. The colour column shows the colour word as read from the file (no
// CMYK replacement has run).
int RunDumpCommand(const TArgs& arguments, std::ostream& out, std::ostream& err) {
  TArgs args = arguments;
  std::string fileName = VERTEX_FILE_NAME;
  TakeOption(args, "--input", fileName);
  if (!args.empty()) throw std::invalid_argument("unexpected argument '" + args.front() + "'");

  const TJobFileRead read = ReadJobFile(fileName);
  const VertexRecords& records = read.records;
  PrintJobWarnings(read.warnings, fileName, "dump", err);
  if (read.ignoredBytes != 0)
    err << "orvexprint dump: warning: vertex file \"" << fileName << "\" ends with " << read.ignoredBytes
        << " bytes after its last whole record (" << records.size() << "); they are ignored\n";

  DumpVertexRecords(records, logout());
  for (const std::string& line : VertexDumpLines(records)) {
    // The header carries a CR LF of its own for the log; standard output gets plain line ends.
    std::string_view rest = line;
    for (std::size_t at = rest.find("\r\n"); at != std::string_view::npos; at = rest.find("\r\n")) {
      out << rest.substr(0, at) << '\n';
      rest.remove_prefix(at + 2);
    }
    out << rest << '\n';
  }
  return 0;
}
