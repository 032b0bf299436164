#pragma once
// The session: the preview and cut actions as the main window (and the
// command-line tool) runs them. It is the one place that puts the pieces in
// their order around the jobs:
//
//   Cut:     store the selected port name in the settings and save them,
//            make the job settings once and correct them as a cut does
//            (CorrectSettings), build the cut (JobProcessor::Cut), show the
//            size line and any message, store the corrections once the cut
//            is built, ask for the destination (the save dialog for "File
//            Output", otherwise open the selected port), deliver the command
//            text, report.
//   Preview: make the job settings, build the preview
//            (JobProcessor::Preview), show the size line, report a failure.
//
// The session asks and shows through its Host; the jobs it runs never do.
// What to draw comes back in the report as window-independent geometry
// (PaintPreview in job/job_processor.h draws it at any size).
//
// Threads: a session runs on whatever thread calls it, and blocks. A desktop
// app calls Cut and Preview on a worker thread, passes a stop token it can
// trigger (Cancel) and a progress callback, and marshals the host's calls to
// its window (see app/host.h). One call at a time per session.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/host.h"
#include "app/port_choice.h"
#include "comm/ports/port_factory.h"
#include "cutjob/job_statistics.h"
#include "job/job_processor.h"
#include "settings/app_settings.h"
#include "settings/job_control.h"
#include "settings/job_settings.h"
#include "settings/result.h"
#include "settings/stop_token.h"

class LogOutput;

// Shown when the cut action finds no port selected.
inline constexpr const char* kSelectPortMessage =
    "Please select a printer driver in drop down to right of cut button.";
// Shown when the selected port does not open.
inline constexpr const char* kNoPortOpenedMessage = "unable to open port to send data to cutter";
// Caption of the progress display of the "send" stage.
inline constexpr const char* kSendProgressCaption = "Send Message Progress";

// How a cut ended, told apart for the caller's wording.
enum class CutOutcome {
  NoPort,     // no port selected, or a name that is no port: nothing was read
  EmptyJob,   // the vertex file holds no whole record: nothing was built or sent
  Delivered,  // the command text reached the port or file
  Canceled,   // stopped, or the save dialog was declined
  Failed,     // an error stopped it; the user has been told
};

struct CutReport {
  // Ok when the command text reached the port or file; canceled or failed
  // with why it was not delivered. An empty job is ok with empty set: it
  // failed nothing, and delivered nothing.
  Result result{ResultStatus::Failed, {}, {}};
  // Refused before anything was read (no port, or a name that is no port).
  bool noPort = false;
  // The vertex file holds no whole record: nothing was built or sent.
  bool empty = false;
  // Whether the command text was built (delivery was then tried).
  bool built = false;
  // Whether a port was opened (false for "File Output" and when opening failed).
  bool portOpened = false;
  std::string sizeLine = "Preview size ";
  PreviewGeometry preview;  // what to draw, also after a failure
  // What reading the job said the user should know (what is not cut as
  // drawn); the session does not show these, its caller decides how.
  std::vector<std::string> warnings;
  // The figures of the built command text (CutSession::withStatistics).
  std::optional<JobStatistics> statistics;
  // The panels of a job taller than the media; empty when it is cut whole.
  PanelLayout panels;

  CutOutcome Outcome() const {
    if (noPort) return CutOutcome::NoPort;
    if (empty) return CutOutcome::EmptyJob;
    if (result.IsOk()) return CutOutcome::Delivered;
    return result.IsCanceled() ? CutOutcome::Canceled : CutOutcome::Failed;
  }
  // The main window closes after a cut that delivered its text. An empty job
  // sent nothing: the window stays open to say so.
  bool Succeeded() const { return Outcome() == CutOutcome::Delivered; }
};

struct PreviewReport {
  // Failed after an error (the user has been told), canceled after a stop;
  // ok for an empty file too.
  Result result;
  std::string sizeLine = "Preview size ";
  PreviewGeometry preview;
  std::vector<std::string> warnings;  // as the cut's
  // The file holds no whole record (nothing to draw or cut).
  bool empty = false;
  // A vertex file that ends with part of a record: PartialRecordWarning's
  // text; empty otherwise.
  std::string partialRecord;
  // The figures of the command text a cut of the previewed job would send;
  // only when asked for (CutSession::withStatistics) and the job has
  // something to cut.
  std::optional<JobStatistics> statistics;
  // The panels a cut of the previewed job makes (worked out with the figures).
  PanelLayout panels;
};

class CutSession {
 public:
  // Opens the port a cut goes to; OpenOutputPort unless a test says otherwise.
  using PortOpener = std::function<PortOpenResult(const std::string& name, const PortOptions& options,
                                                  orvex::stop_token stop)>;

  // host and settings must outlive the session. settings is the one settings
  // object of the application: the session stores the selected port in it,
  // saves it, and stores in it the corrections a cut makes. readJob reads the
  // file the settings name (vertexFileName) for each preview and cut: vertex files
  // only unless the program gives ReadJobFile (job/svg/job_file.h).
  CutSession(Host& host, AppSettings& settings, JobReader readJob = ReadVertexJob);
  ~CutSession();
  CutSession(const CutSession&) = delete;
  CutSession& operator=(const CutSession&) = delete;

  // How ports are opened for a cut.
  PortOptions portOptions;
  PortOpener openPort = OpenOutputPort;
  // Whether a cut stores the chosen port as the settings' printer name (the
  // desktop app's choice). The command-line tool's cut leaves the app's
  // choice alone.
  bool storePortChoice = true;
  // Whether a cut also returns the preview geometry (a host that shows no
  // preview saves about a third of a large cut).
  bool previewWhileCutting = true;
  // Told, just before a send to a port starts, how many bytes it carries
  // (the command text, with the CR a short job gets), so progress can be
  // shown in bytes, rate and time left. May stay empty.
  std::function<void(std::int64_t bytes)> onSendStarting;
  // Whether the actions report the statistics of the cut's command text: a
  // cut measures the text it built; a preview also builds that text, from the
  // records it read (which takes about as long again).
  bool withStatistics = false;
  // Which panel of a job taller than the media a cut sends: 0 all, one after
  // another; N only panel N.
  int panel = 0;

  // The preview action. Shows "Preview size " at the start and the final size
  // line at the end; a failure shows "preview exception occurred " + why.
  // With withStatistics the figures are worked out after the size
  // line is shown; a stop during them leaves the report without them.
  PreviewReport Preview(orvex::stop_token stop = {}, const ProgressCallback& progress = {});

  // The cut action for the port chosen in the main window (nullopt: none
  // chosen). The entry is stored as the printer name; the port it means is
  // checked and opened. Progress covers the build ("read" ... "commands")
  // and the send ("send").
  CutReport Cut(const std::optional<PortChoice>& choice, orvex::stop_token stop = {},
                const ProgressCallback& progress = {});

  // Writes the records of the last preview or cut to log ("Tprocess10Form.dump"
  // and one line per record).
  void Dump(LogOutput& log) const;

  // The port of the last cut, kept open until the next cut or ClosePort()
  // (nullptr when none is open).
  OutputPort* Port() const { return port_.get(); }
  // The main window's close command: logs "TMainFrm.Close Menu Click" and
  // closes the port.
  void ClosePort();

 private:
  // Asks for the destination and delivers text to it; fills the report.
  void Deliver(const PortChoice& choice, const std::string& text, const orvex::stop_token& stop,
               const ProgressCallback& progress, CutReport& report);
  JobInput Input() const;
  // Builds the cut of the previewed records to fill in its figures and panels.
  void MeasureCut(const JobSettings& settings, orvex::stop_token stop, PreviewReport& report) const;

  Host& host_;
  AppSettings& settings_;
  const JobReader readJob_;
  JobProcessor processor_;
  VertexRecords records_;
  std::unique_ptr<OutputPort> port_;
};
