#pragma once
// Common ground of the serial tests: a log in a temporary folder and a
// pseudo-terminal cutter whose slave side the port opens.

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <thread>

#include "comm/serial/serial.h"
#include "settings/log.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "tests/comm/pty_cutter.h"

class SerialFixture : public ::testing::Test {
 protected:
  SerialFixture() : log_(dir_.Path().string(), "serial"), logScope_(log_) {}

  // What the port has written to the log so far.
  std::string LogText() const {
    try {
      return ReadWholeFile(log_.Current());
    } catch (const std::exception&) {
      return {};
    }
  }

  // Polls port as its owner thread would, until done() or 5 s.
  bool PumpUntil(Serial& port, const std::function<bool()>& done) {
    return Eventually(
        [&] {
          if (done()) return true;
          port.Poll();
          return false;
        },
        std::chrono::seconds(5));
  }

  TempDir dir_;
  LogOutput log_;
  LogScope logScope_;
  PtyCutter cutter_;
};
