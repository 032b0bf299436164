#include "app/cut_session.h"

#include <utility>

#include "app/delivery.h"
#include "cutjob/settings_corrections.h"
#include "settings/job_settings.h"
#include "settings/log.h"
#include "settings/stop_token.h"

CutSession::CutSession(THost& host, AppSettings& settings, JobReader readJob)
    : FHost(host), FSettings(settings), FReadJob(std::move(readJob)) {}

CutSession::~CutSession() = default;

JobInput CutSession::Input() const {
  JobInput input;
  input.readJob = FReadJob;
  return input;
}

PreviewReport CutSession::Preview(orvex::stop_token stop, const ProgressCallback& progress) {
  FHost.ShowSizeLine("Preview size ");
  const JobSettings settings = JobSettingsOf(FSettings);
  PreviewResult previewed = FProcessor.Preview(settings, Input(), stop, progress);
  FRecords = std::move(previewed.records);
  FHost.ShowSizeLine(previewed.sizeLine);

  PreviewReport report;
  report.result = previewed.result;
  report.empty = previewed.empty;
  report.sizeLine = previewed.sizeLine;
  report.preview = std::move(previewed.preview);
  report.warnings = std::move(previewed.warnings);
  if (previewed.ignoredBytes != 0)
    report.partialRecord = PartialRecordWarning(previewed.ignoredBytes, FRecords.size());
  if (report.result.IsFailed()) FHost.ShowMessage("preview exception occurred " + report.result.message);
  if (withStatistics && report.result.IsOk() && !report.empty) MeasureCut(settings, stop, report);
  return report;
}

void CutSession::MeasureCut(const JobSettings& settings, orvex::stop_token stop,
                            PreviewReport& report) const {
  // A processor of its own: the session's keeps the preview's state for Dump.
  JobInput input = Input();
  input.records = FRecords;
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
    FHost.ShowMessage(kSelectPortMessage);
    report.noPort = true;
    report.result = Result::Failure(kSelectPortMessage);
    return report;
  }
  // A name that cannot be a port is neither stored nor opened.
  if (const std::string problem = PortChoiceProblem(*choice); !problem.empty()) {
    FHost.ShowMessage(problem);
    report.noPort = true;
    report.result = Result::Failure(problem);
    return report;
  }
  FHost.ShowSizeLine("Preview size ");

  // The port choice is kept even when the cut fails. A settings file that
  // cannot be written is logged by save() and does not stop the cut.
  if (storePortChoice) {
    FSettings.FPrinter = choice->entry;
    FSettings.save();
  }

  // The settings go down once, corrected as a cut corrects them; the
  // corrections come back here and are stored with the next save once the
  // cut is built.
  JobSettings settings = JobSettingsOf(FSettings);
  const SettingsCorrections corrections = CorrectSettings(settings.record);
  JobInput input = Input();
  input.panel = panel;
  CutJobResult built = FProcessor.Cut(settings, input, stop, progress, previewWhileCutting);
  FRecords = std::move(built.records);
  report.sizeLine = built.sizeLine;
  report.preview = std::move(built.preview);
  report.warnings = std::move(built.warnings);
  FHost.ShowSizeLine(built.sizeLine);
  for (const std::string& message : built.messages) FHost.ShowMessage(message);

  if (built.result.IsCanceled()) {
    report.result = built.result;
    return report;
  }
  if (built.result.IsFailed()) {
    FHost.ShowMessage("cut exception occurred " + built.result.message);
    report.result = built.result;
    return report;
  }
  if (built.empty) {
    report.empty = true;
    report.result = Result::Success();
    return report;
  }
  corrections.ApplyTo(FSettings.UserDevMode);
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
      report.result = Result::Cancel("file output canceled");
      return;
    }
    const Result written = WriteCommandFile(*fileName, text);
    FHost.ShowMessage(written.IsOk() ? "file written: \"" + *fileName + "\"" : written.message);
    report.result = written;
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
    result = Result::Failure(opened.result.message.empty() ? kNoPortOpenedMessage : opened.result.message);
  }
  logout().AddToLog("TPrinter.EndDoc");
  if (!result.IsOk()) logout().AddToLog("TPrinter.EndDoc not delivered: " + result.message);
  report.result = result;
}

void CutSession::ClosePort() {
  logout().AddToLog("TMainFrm.Close Menu Click", true, true);
  FPort.reset();
}

void CutSession::Dump(TLogOutput& log) const {
  DumpVertexRecords(FRecords, log);
}
