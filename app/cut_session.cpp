#include "app/cut_session.h"

#include <utility>

#include "app/delivery.h"
#include "cutjob/settings_corrections.h"
#include "settings/job_settings.h"
#include "settings/log.h"
#include "settings/stop_token.h"

CutSession::CutSession(Host& host, AppSettings& settings, JobReader readJob)
    : host_(host), settings_(settings), readJob_(std::move(readJob)) {}

CutSession::~CutSession() = default;

JobInput CutSession::Input() const {
  JobInput input;
  input.readJob = readJob_;
  return input;
}

PreviewReport CutSession::Preview(orvex::stop_token stop, const ProgressCallback& progress) {
  host_.ShowSizeLine("Preview size ");
  const JobSettings settings = JobSettingsOf(settings_);
  PreviewResult previewed = processor_.Preview(settings, Input(), stop, progress);
  records_ = std::move(previewed.records);
  host_.ShowSizeLine(previewed.sizeLine);

  PreviewReport report;
  report.result = previewed.result;
  report.empty = previewed.empty;
  report.sizeLine = previewed.sizeLine;
  report.preview = std::move(previewed.preview);
  report.warnings = std::move(previewed.warnings);
  if (previewed.ignoredBytes != 0)
    report.partialRecord = PartialRecordWarning(previewed.ignoredBytes, records_.size());
  if (report.result.IsFailed()) host_.ShowMessage("preview exception occurred " + report.result.message);
  if (withStatistics && report.result.IsOk() && !report.empty) MeasureCut(settings, stop, report);
  return report;
}

void CutSession::MeasureCut(const JobSettings& settings, orvex::stop_token stop,
                            PreviewReport& report) const {
  // A processor of its own: the session's keeps the preview's state for Dump.
  JobInput input = Input();
  input.records = records_;
  input.measureOnly = true;
  JobProcessor processor;
  const CutJobResult built = processor.Cut(settings, input, std::move(stop), {}, false);
  if (!built.result.IsOk() || built.empty) return;
  report.statistics = ComputeJobStatistics(built.commandText, settings.cutting, built.flattening);
  report.panels = built.panels;
}

CutReport CutSession::Cut(const std::optional<PortChoice>& choice, orvex::stop_token stop,
                          const ProgressCallback& progress) {
  CutReport report;
  if (!choice) {
    host_.ShowMessage(kSelectPortMessage);
    report.noPort = true;
    report.result = Result::Failure(kSelectPortMessage);
    return report;
  }
  // A name that cannot be a port is neither stored nor opened.
  if (const std::string problem = PortChoiceProblem(*choice); !problem.empty()) {
    host_.ShowMessage(problem);
    report.noPort = true;
    report.result = Result::Failure(problem);
    return report;
  }
  host_.ShowSizeLine("Preview size ");

  // The port choice is kept even when the cut fails. A settings file that
  // cannot be written is logged by save() and does not stop the cut.
  if (storePortChoice) {
    settings_.printer = choice->entry;
    settings_.Save();
  }

  // The settings go down once, corrected as a cut corrects them; the
  // corrections come back here and are stored with the next save once the
  // cut is built.
  JobSettings settings = JobSettingsOf(settings_);
  const SettingsCorrections corrections = CorrectSettings(settings.record);
  JobInput input = Input();
  input.panel = panel;
  CutJobResult built = processor_.Cut(settings, input, stop, progress, previewWhileCutting);
  records_ = std::move(built.records);
  report.sizeLine = built.sizeLine;
  report.preview = std::move(built.preview);
  report.warnings = std::move(built.warnings);
  host_.ShowSizeLine(built.sizeLine);
  for (const std::string& message : built.messages) host_.ShowMessage(message);

  if (built.result.IsCanceled()) {
    report.result = built.result;
    return report;
  }
  if (built.result.IsFailed()) {
    host_.ShowMessage("cut exception occurred " + built.result.message);
    report.result = built.result;
    return report;
  }
  if (built.empty) {
    report.empty = true;
    report.result = Result::Success();
    return report;
  }
  corrections.ApplyTo(settings_.userDevMode);
  report.built = true;
  report.panels = built.panels;
  if (withStatistics)
    report.statistics = ComputeJobStatistics(built.commandText, settings_.cutting, built.flattening);
  Deliver(*choice, built.commandText, stop, progress, report);
  return report;
}

void CutSession::Deliver(const PortChoice& choice, const std::string& text, const orvex::stop_token& stop,
                         const ProgressCallback& progress, CutReport& report) {
  if (choice.IsFileOutput()) {
    const std::optional<std::string> fileName = host_.AskSaveFileName(kFileOutputProposedName);
    if (!fileName) {
      report.result = Result::Cancel("file output canceled");
      return;
    }
    const Result written = WriteCommandFile(*fileName, text);
    host_.ShowMessage(written.IsOk() ? "file written: \"" + *fileName + "\"" : written.message);
    report.result = written;
    return;
  }

  // A new cut opens its port afresh, as the main window's open command does.
  port_.reset();
  PortOptions options = portOptions;
  options.serialLine = SerialLineOptionsOf(settings_.cutting);
  PortOpenResult opened = openPort(choice.port, options, stop);
  Result result;
  if (opened.IsOk()) {
    port_ = std::move(*opened.value);
    report.portOpened = true;
    if (onSendStarting) {
      // File and null ports take the text as it is; the others frame it.
      const auto bytes = static_cast<std::int64_t>(text.size());
      const bool framed = port_->Kind() != PkFile && port_->Kind() != PkNull;
      onSendStarting(bytes + (framed && GetsCarriageReturn(TransferKind::Job, bytes) ? 1 : 0));
    }
    result = port_->Send(text, TransferKind::Job, stop, progress);
  } else if (opened.result.IsCanceled()) {
    result = opened.result;
  } else {
    if (opened.result.message == kCantFindPortMessage) host_.ShowMessage(kCantFindPortMessage);
    // Which port, and why: the system's reason (refused, no answer, ...).
    const std::string why = opened.result.message.empty() || opened.result.message == kCantFindPortMessage
                                ? std::string()
                                : ": " + opened.result.message;
    host_.ShowMessage(kNoPortOpenedMessage + why);
    result = Result::Failure(opened.result.message.empty() ? kNoPortOpenedMessage : opened.result.message);
  }
  Logout().AddToLog("TPrinter.EndDoc");
  if (!result.IsOk()) Logout().AddToLog("TPrinter.EndDoc not delivered: " + result.message);
  report.result = result;
}

void CutSession::ClosePort() {
  Logout().AddToLog("TMainFrm.Close Menu Click", true, true);
  port_.reset();
}

void CutSession::Dump(LogOutput& log) const {
  DumpVertexRecords(records_, log);
}
