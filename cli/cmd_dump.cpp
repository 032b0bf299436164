#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string_view>

#include "cli/commands.h"
#include "cli/job_warnings.h"
#include "job/svg/job_file.h"
#include "settings/log.h"

namespace {

// orvexprint dump [--input FILE]: the vertex records (of a vertex file, or
// imported from SVG) as the log's tab-separated table, also on standard output. The colour column shows the
// colour word as read from the file (no CMYK replacement has run).
int RunDump(const std::string& fileName, CliContext& context) {
  std::ostream& out = context.out;
  std::ostream& err = context.err;
  const JobFileRead read = ReadJobFile(fileName);
  const VertexRecords& records = read.records;
  PrintJobWarnings(read.warnings, fileName, "dump", err);
  if (read.ignoredBytes != 0)
    err << "orvexprint dump: warning: vertex file \"" << fileName << "\" "
        << PartialRecordWarning(read.ignoredBytes, records.size()) << "\n";

  DumpVertexRecords(records, Logout());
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

}  // namespace

void AddDumpCommand(CLI::App& app, CliContext& context) {
  auto fileName = std::make_shared<std::string>(kVertexFileName);
  CLI::App* dump = app.add_subcommand("dump",
                                      "Reads a vertex file or an SVG drawing (told apart by content) and "
                                      "writes its tab-separated dump to the log and to standard output.");
  dump->add_option("--input", *fileName, "the vertex file or SVG drawing")->capture_default_str();
  dump->callback([fileName, &context] {
    RunCommandBody("dump", context, [&](CliContext& c) { return RunDump(*fileName, c); });
  });
}
