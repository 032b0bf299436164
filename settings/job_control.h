#pragma once
// What every long piece of work in the core takes besides its inputs: a stop
// token (orvex::stop_token, one per job or send, so a stop never outlives the
// work it was meant for) and a progress callback.
//
// A job reports progress on the thread it runs on; a desktop app that runs
// the job on a worker thread forwards the reports to its window itself. No
// core code waits for a user or pumps a window's events.

#include <functional>
#include <stdexcept>
#include <string_view>

#include "settings/stop_token.h"

// Progress of one job: the stage it is in ("read", "order", "send", ...) and
// the fraction of the whole job done so far, 0 to 1. May be empty.
using ProgressCallback = std::function<void(std::string_view stage, double fraction)>;

// Calls progress when there is one.
inline void ReportProgress(const ProgressCallback& progress, std::string_view stage, double fraction) {
  if (progress) progress(stage, fraction);
}

// Thrown inside a job when its stop token was triggered; the job turns it
// into a "canceled" result before it returns.
class JobCanceled : public std::runtime_error {
 public:
  JobCanceled() : std::runtime_error("canceled by the user") {}
};

// Throws JobCanceled when stop has been requested.
inline void ThrowIfStopped(const orvex::stop_token& stop) {
  if (stop.stop_requested()) throw JobCanceled();
}
