#include "app/cut_session.h"

#include <utility>

#include "app/delivery.h"
#include "settings/log.h"
#include "settings/port_name.h"
#include "settings/stop_token.h"

namespace {

CutOutcome OutcomeOf(const Result& delivery) {
  switch (delivery.status) {
    case ResultStatus::Ok:
      return CutOutcome::Delivered;
    case ResultStatus::Canceled:
      return CutOutcome::Canceled;
    case ResultStatus::Failed:
      break;
  }
  return CutOutcome::Failed;
}

}  // namespace

CutSession::CutSession(THost& host, AppSettings& settings, JobReader readJob)
    : FHost(host), FSettings(settings), FReadJob(std::move(readJob)) {}

CutSession::~CutSession() = default;

JobInput CutSession::Input() const {
  JobInput input;
  input.settings = FSettings;
  input.readJob = FReadJob;
  return input;
}

PreviewReport CutSession::Preview(orvex::stop_token stop, const ProgressCallback& progress) {
  FHost.ShowSizeLine("Preview size ");
  PreviewResult result = FProcessor.Preview(Input(), std::move(stop), progress);
  FRecords = std::move(result.records);
  FHost.ShowSizeLine(result.sizeLine);

  PreviewReport report;
  report.sizeLine = result.sizeLine;
  report.preview = std::move(result.preview);
  report.warnings = std::move(result.warnings);
  report.ok = result.status == JobStatus::Done || result.status == JobStatus::Empty;
  report.empty = result.status == JobStatus::Empty;
  if (result.ignoredBytes != 0) report.partialRecord = PartialRecordWarning(result.ignoredBytes, FRecords.size());
  if (result.status == JobStatus::Canceled) report.error = "canceled by the user";
  if (result.status == JobStatus::Failed) {
    report.error = result.error;
    FHost.ShowMessage("preview exception occurred " + result.error);
  }
  if (withStatistics && result.status == JobStatus::Done) MeasureCut(stop, report);
  return report;
}

void CutSession::MeasureCut(orvex::stop_token stop, PreviewReport& report) const {
  // A processor of its own: the session's keeps the preview's state for Dump.
  JobInput input = Input();
  input.records = FRecords;
  input.measureOnly = true;
  JobProcessor processor;
  const CutJobResult built = processor.Cut(input, std::move(stop), {}, false);
  if (built.status != JobStatus::Done) return;
  report.statistics = ComputeJobStatistics(built.commandText, input.settings.cutting, built.flattening);
  report.panels = built.panels;
}

CutReport CutSession::Cut(const std::optional<PortChoice>& choice, orvex::stop_token stop,
                          const ProgressCallback& progress) {
  CutReport report;
  if (!choice) {
    FHost.ShowMessage(kSelectPortMessage);
    report.outcome = CutOutcome::NoPort;
    report.reason = kSelectPortMessage;
    return report;
  }
  // A name that cannot be a port is neither stored nor opened.
  std::string problem = StoredPortNameProblem(choice->entry);
  if (problem.empty()) problem = StoredPortNameProblem(choice->port);
  if (!problem.empty()) {
    FHost.ShowMessage(problem);
    report.outcome = CutOutcome::NoPort;
    report.reason = problem;
    return report;
  }
  FHost.ShowSizeLine("Preview size ");

  // The port choice is kept even when the cut fails. A settings file that
  // cannot be written is logged by save() and does not stop the cut.
  if (storePortChoice) {
    FSettings.FPrinter = choice->entry;
    FSettings.save();
  }

  JobInput input = Input();
  input.panel = panel;
  CutJobResult built = FProcessor.Cut(input, stop, progress, previewWhileCutting);
  FRecords = std::move(built.records);
  report.sizeLine = built.sizeLine;
  report.preview = std::move(built.preview);
  report.warnings = std::move(built.warnings);
  FHost.ShowSizeLine(built.sizeLine);
  for (const std::string& message : built.messages) FHost.ShowMessage(message);
  // Stored with the next save of the settings.
  built.corrections.ApplyTo(FSettings.UserDevMode);

  switch (built.status) {
    case JobStatus::Empty:
      report.outcome = CutOutcome::EmptyJob;
      return report;
    case JobStatus::Canceled:
      report.outcome = CutOutcome::Canceled;
      report.reason = built.error;
      return report;
    case JobStatus::Failed:
      FHost.ShowMessage("cut exception occurred " + built.error);
      report.outcome = CutOutcome::Failed;
      report.reason = built.error;
      return report;
    case JobStatus::Done:
      break;
  }
  report.built = true;
  report.panels = built.panels;
  if (withStatistics)
    report.statistics = ComputeJobStatistics(built.commandText, FSettings.cutting, built.flattening);
  Deliver(*choice, built.commandText, stop, progress, report);
  return report;
}

void CutSession::Deliver(const PortChoice& choice, const std::string& text, const orvex::stop_token& stop,
                         const ProgressCallback& progress, CutReport& report) {
  if (choice.IsFileOutput()) {
    const std::optional<std::string> fileName = FHost.AskSaveFileName(FILE_OUTPUT_PROPOSED_NAME);
    if (!fileName) {
      report.outcome = CutOutcome::Canceled;
      report.reason = "file output canceled";
      return;
    }
    const Result written = WriteCommandFile(*fileName, text);
    FHost.ShowMessage(written.IsOk() ? "file written: \"" + *fileName + "\"" : written.message);
    report.outcome = OutcomeOf(written);
    report.reason = written.message;
    return;
  }

  // A new cut opens its port afresh, as the main window's open command does.
  FPort.reset();
  PortOptions options = portOptions;
  options.serialLine = SerialLineOptionsOf(FSettings.cutting);
  PortOpenResult opened = openPort(choice.port, options, stop);
  Result result;
  if (opened.IsOk()) {
    FPort = std::move(*opened.value);
    report.portOpened = true;
    if (onSendStarting) {
      // File and null ports take the text as it is; the others frame it.
      const auto bytes = static_cast<std::int64_t>(text.size());
      const bool framed = FPort->Kind() != PK_File && FPort->Kind() != PK_Null;
      onSendStarting(bytes + (framed && GetsCarriageReturn(TransferKind::Job, bytes) ? 1 : 0));
    }
    result = FPort->Send(text, TransferKind::Job, stop, progress);
  } else if (opened.result.IsCanceled()) {
    result = opened.result;
  } else {
    if (opened.result.message == kCantFindPortMessage) FHost.ShowMessage(kCantFindPortMessage);
    // Which port, and why: the system's reason (refused, no answer, ...).
    const std::string why = opened.result.message.empty() || opened.result.message == kCantFindPortMessage
                                ? std::string()
                                : ": " + opened.result.message;
    FHost.ShowMessage(kNoPortOpenedMessage + why);
    result =
        Result::Failure(opened.result.message.empty() ? kNoPortOpenedMessage : opened.result.message);
  }
  logout().AddToLog("TPrinter.EndDoc");
  if (!result.IsOk()) logout().AddToLog("TPrinter.EndDoc not delivered: " + result.message);
  report.outcome = OutcomeOf(result);
  report.reason = result.message;
}

void CutSession::ClosePort() {
  logout().AddToLog("TMainFrm.Close Menu Click", true, true);
  FPort.reset();
}

void CutSession::Dump(TLogOutput& log) const {
  DumpVertexRecords(FRecords, log);
}
