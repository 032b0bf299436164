/*
 * Declares the --input and --settings options shared by the job commands. CliJobSettings turns
 * them into a loaded AppSettings whose vertexFileName points at the file to read. Standard input
 * is first copied to a temporary file; its name is kept in the object and the destructor removes
 * the file, so the copy lasts exactly as long as the CliJobSettings.
 */
#include "cli/job_options.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <stdexcept>

#include "job/svg/job_file.h"
#include "job/vertex_record.h"
#include "settings/app_settings.h"

namespace {

// Copies in to a new temporary file; returns its name.
std::string CopyToTemporaryFile(std::istream& in) {
  // mkstemp replaces the trailing XXXXXX in place, so the buffer must be writable and afterwards
  // holds the created name. The descriptor is closed and the file is reopened as a stream; a
  // failed copy removes the file before throwing.
  std::string name = (std::filesystem::temp_directory_path() / "orvexprint-input-XXXXXX").string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0) throw std::runtime_error("cannot create a temporary file for standard input");
  ::close(fd);
  std::ofstream file(name, std::ios::binary | std::ios::trunc);
  file << in.rdbuf();
  file.close();
  if (!file) {
    std::remove(name.c_str());
    throw std::runtime_error("cannot copy standard input to a temporary file");
  }
  return name;
}

}  // namespace

void AddJobOptions(CLI::App& command, JobOptions& options) {
  // The default is set before add_option so that capture_default_str shows it in the help.
  options.input = kVertexFileName;
  command
      .add_option("--input", options.input,
                  "the vertex file or SVG drawing (told apart by content); - reads standard input")
      ->capture_default_str();
  command.add_option("--settings", options.settingsFile, "the settings file (default ~/.OrvexPrintMac.ini)");
}

CliJobSettings::CliJobSettings(const JobOptions& options, const std::string& command, CliContext& context)
    : input_(options.input) {
  const std::string file = options.settingsFile.empty() ? DefaultSettingsFileName() : options.settingsFile;
  settings_ = std::make_unique<AppSettings>(file);
  settings_->Load();
  if (!settings_->LoadProblem().empty())
    context.err << "orvexprint " << command << ": warning: settings file \"" << file
                << "\": " << settings_->LoadProblem() << "; using the defaults\n";
  std::string vertexFile = options.input;
  // The temporary name is kept in stdinCopy_ only for this case, so the destructor removes nothing
  // the user named.
  if (options.input == "-") vertexFile = stdinCopy_ = CopyToTemporaryFile(context.in);
  std::error_code error;
  const auto size = std::filesystem::file_size(vertexFile, error);
  // Only raw vertex files are checked: SVG and gzip input is not made of records, and a size that
  // cannot be read skips the check. For a size of 3 × kVertexRecordSize + 5, the warning tells of
  // 5 leftover bytes after 3 records.
  if (!error && size % kVertexRecordSize != 0 && !IsSvgFile(vertexFile) && !IsGzipFile(vertexFile))
    context.err << "orvexprint " << command << ": warning: vertex file \"" << options.input << "\" "
                << PartialRecordWarning(size % kVertexRecordSize, size / kVertexRecordSize) << "\n";
  // The desktop app always reads the export script's file; here the user may name another.
  settings_->vertexFileName = vertexFile;
}

// Removes the standard-input copy, if one was made; a file the user named is never touched.
CliJobSettings::~CliJobSettings() {
  if (!stdinCopy_.empty()) std::remove(stdinCopy_.c_str());
}
