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

class TSimProcess {
 public:
  using TMs = std::chrono::milliseconds;

  // Starts program (the simulator built with the tests by default).
  explicit TSimProcess(const std::vector<std::string>& switches,
                       const std::string& program = DefaultProgram()) {
    int out[2];
    if (!OpenPipe(out)) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);  // error messages come in as lines too
    std::vector<std::string> args{program};
    args.insert(args.end(), switches.begin(), switches.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = ::posix_spawn(&FPid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
      ::close(out[0]);
      throw std::runtime_error("cannot start the simulator");
    }
    FOut = out[0];
    FReader = std::thread([this] { ReadLoop(); });
  }

  ~TSimProcess() {
    if (!FExited) {
      ::kill(FPid, SIGTERM);
      if (!WaitExit(TMs(3000))) {
        ::kill(FPid, SIGKILL);
        WaitExit(TMs(3000));
      }
    }
    FReader.join();
    ::close(FOut);
  }

  TSimProcess(const TSimProcess&) = delete;
  TSimProcess& operator=(const TSimProcess&) = delete;

  // Waits for the "listening ..." line; false when it did not come.
  bool WaitListening(TMs timeout = TMs(10000)) {
    const auto line = WaitForLine("listening ", timeout);
    if (!line) return false;
    std::smatch m;
    if (std::regex_search(*line, m, std::regex(R"(tcp [0-9.]+:(\d+))"))) FTcpPort = std::stoi(m[1]);
    if (std::regex_search(*line, m, std::regex(R"(udp [0-9.]+:(\d+))"))) FUdpPort = std::stoi(m[1]);
    if (std::regex_search(*line, m, std::regex(R"(reply [0-9.]+:(\d+))"))) FReplyPort = std::stoi(m[1]);
    if (std::regex_search(*line, m, std::regex(R"(serial (\S+))"))) FSerialPath = m[1];
    return true;
  }
  int TcpPort() const { return FTcpPort; }
  int UdpPort() const { return FUdpPort; }
  int ReplyPort() const { return FReplyPort; }
  const std::string& SerialPath() const { return FSerialPath; }

  // The first line (from the start of the output) that contains text.
  std::optional<std::string> WaitForLine(const std::string& text, TMs timeout = TMs(10000)) {
    std::unique_lock<std::mutex> lock(FLock);
    std::optional<std::string> found;
    FChanged.wait_for(lock, timeout, [&] {
      for (const std::string& l : FLines)
        if (l.find(text) != std::string::npos) {
          found = l;
          return true;
        }
      return FEof;
    });
    return found;
  }

  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FLines;
  }
  int CountLines(const std::string& text) const {
    std::lock_guard<std::mutex> lock(FLock);
    return static_cast<int>(std::count_if(FLines.begin(), FLines.end(), [&](const std::string& l) {
      return l.find(text) != std::string::npos;
    }));
  }
  std::string AllLines() const {
    std::string all;
    for (const std::string& l : Lines()) all += l + "\n";
    return all;
  }

  // Waits for the process to end by itself; its exit code, or nullopt.
  std::optional<int> WaitExit(TMs timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!FExited) {
      int status = 0;
      const pid_t r = ::waitpid(FPid, &status, WNOHANG);
      if (r == FPid) {
        FExited = true;
        FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() >= until) return std::nullopt;
      std::this_thread::sleep_for(TMs(10));
    }
    return FStatus;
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
      const ssize_t n = ::read(FOut, chunk, sizeof chunk);
      if (n <= 0) break;
      pending.append(chunk, static_cast<std::size_t>(n));
      std::size_t nl;
      std::lock_guard<std::mutex> lock(FLock);
      while ((nl = pending.find('\n')) != std::string::npos) {
        FLines.push_back(pending.substr(0, nl));
        pending.erase(0, nl + 1);
      }
      FChanged.notify_all();
    }
    std::lock_guard<std::mutex> lock(FLock);
    FEof = true;
    FChanged.notify_all();
  }

  pid_t FPid = -1;
  int FOut = -1;
  bool FExited = false;
  int FStatus = -1;
  std::thread FReader;
  mutable std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<std::string> FLines;
  bool FEof = false;
  int FTcpPort = 0;
  int FUdpPort = 0;
  int FReplyPort = 0;
  std::string FSerialPath;
};
