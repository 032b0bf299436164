/*
 * Starts a program as a child process for a test, by default the one compiled in as
 * ORVEX_SIM_PATH, with its standard output and standard error sharing one pipe. A reader thread
 * splits that pipe into lines under lock_ and wakes waiters on changed_, so WaitForLine, Lines and
 * CountLines see the output as it arrives. eof_ marks the end of the pipe. WaitListening parses
 * the listening line into ports and a serial path. The destructor stops a child that has not
 * exited, then joins the reader, which ends once the pipe closes.
 */
#pragma once
// Runs the built cutter simulator as a child process for a test: starts it
// with the given switches, collects the lines of its standard output and
// standard error and
// stops it (SIGTERM, then SIGKILL) when the object goes away.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "settings/platform.h"

extern char** environ;

class SimProcess {
 public:
  using Ms = std::chrono::milliseconds;

  // Starts program (the simulator built with the tests by default).
  explicit SimProcess(const std::vector<std::string>& switches,
                      const std::string& program = DefaultProgram()) {
    int out[2];
    if (!OpenPipe(out)) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 both point at the pipe's write end, so the reader sees one merged
    // stream.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);  // error messages come in as lines too
    std::vector<std::string> args{program};
    args.insert(args.end(), switches.begin(), switches.end());
    std::vector<char*> argv;
    // argv points into the strings of args, which must stay alive and unchanged until posix_spawn
    // returns.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The parent has already closed its write end, so the reader gets end of file once the child's
    // copies close.
    if (rc != 0) {
      ::close(out[0]);
      throw std::runtime_error("cannot start the simulator");
    }
    out_ = out[0];
    reader_ = std::thread([this] { ReadLoop(); });
  }

  ~SimProcess() {
    // After a successful WaitExit the child is already reaped, so no signal is sent to its pid.
    if (!exited_) {
      ::kill(pid_, SIGTERM);
      // SIGTERM gets 3 s to end the child before SIGKILL is sent.
      if (!WaitExit(Ms(3000))) {
        ::kill(pid_, SIGKILL);
        WaitExit(Ms(3000));
      }
    }
    // The join waits for the reader to see end of file, which comes only after the child's ends of
    // the pipe are closed.
    reader_.join();
    ::close(out_);
  }

  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // Waits for the "listening ..." line; false when it did not come.
  bool WaitListening(Ms timeout = Ms(10000)) {
    const auto line = WaitForLine("listening ", timeout);
    if (!line) return false;
    std::smatch m;
    if (std::regex_search(*line, m, std::regex(R"(tcp [0-9.]+:(\d+))"))) tcpPort_ = std::stoi(m[1]);
    if (std::regex_search(*line, m, std::regex(R"(udp [0-9.]+:(\d+))"))) udpPort_ = std::stoi(m[1]);
    if (std::regex_search(*line, m, std::regex(R"(reply [0-9.]+:(\d+))"))) replyPort_ = std::stoi(m[1]);
    if (std::regex_search(*line, m, std::regex(R"(serial (\S+))"))) serialPath_ = m[1];
    return true;
  }
  int TcpPort() const { return tcpPort_; }
  int UdpPort() const { return udpPort_; }
  int ReplyPort() const { return replyPort_; }
  const std::string& SerialPath() const { return serialPath_; }

  // The first line (from the start of the output) that contains text.
  std::optional<std::string> WaitForLine(const std::string& text, Ms timeout = Ms(10000)) {
    std::unique_lock<std::mutex> lock(lock_);
    std::optional<std::string> found;
    // The predicate rescans every line from the start on each wake, so a line that arrived before
    // the call still counts.
    changed_.wait_for(lock, timeout, [&] {
      for (const std::string& l : lines_)
        if (l.find(text) != std::string::npos) {
          found = l;
          return true;
        }
      // Returning eof_ ends the wait when the output is over with no match, so found stays empty.
      return eof_;
    });
    return found;
  }

  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(lock_);
    return lines_;
  }
  int CountLines(const std::string& text) const {
    std::lock_guard<std::mutex> lock(lock_);
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) {
      return l.find(text) != std::string::npos;
    }));
  }
  std::string AllLines() const {
    std::string all;
    // Works on the copy from Lines(), so the lock is not held while the text is joined.
    for (const std::string& l : Lines()) all += l + "\n";
    return all;
  }

  // Waits for the process to end by itself; its exit code, or nullopt.
  std::optional<int> WaitExit(Ms timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!exited_) {
      int status = 0;
      // WNOHANG checks without blocking; the loop retries every 10 ms until the deadline.
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        exited_ = true;
        // A death by signal is reported as 128 plus the signal number; for example, SIGKILL (9)
        // gives 137.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() >= until) return std::nullopt;
      std::this_thread::sleep_for(Ms(10));
    }
    // Once exited_ is set, later calls return the stored code at once.
    return status_;
  }

 private:
  static std::string DefaultProgram() {
#ifdef ORVEX_SIM_PATH
    return ORVEX_SIM_PATH;
#else
    return {};
#endif
  }

  void ReadLoop() {
    std::string pending;
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      // End of file and a read error both end the loop.
      if (n <= 0) break;
      pending.append(chunk, static_cast<std::size_t>(n));
      std::size_t nl;
      // A partial line stays in pending until its newline arrives; text after the last newline is
      // never added to lines_.
      std::lock_guard<std::mutex> lock(lock_);
      while ((nl = pending.find('\n')) != std::string::npos) {
        lines_.push_back(pending.substr(0, nl));
        pending.erase(0, nl + 1);
      }
      changed_.notify_all();
    }
    std::lock_guard<std::mutex> lock(lock_);
    // eof_ is set under the lock and then announced, so a waiter blocked in WaitForLine returns.
    eof_ = true;
    changed_.notify_all();
  }

  pid_t pid_ = -1;
  int out_ = -1;
  bool exited_ = false;
  int status_ = -1;
  std::thread reader_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  bool eof_ = false;
  int tcpPort_ = 0;
  int udpPort_ = 0;
  int replyPort_ = 0;
  std::string serialPath_;
};
