#pragma once
// A small harness for running the real OrvexPrintMac as a separate process
// on its own X server: Xvfb on a free display (-displayfd), the program
// copied into a temporary folder (its log then lies beside it, away from
// other runs), and xdotool to find its windows and press its keys.

#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "comm/sim_process.h"
#include "support/desktop_process.h"
#include "support/temp_dir.h"

// Sets environment variables for the processes started while it lives.
class EnvironmentChange {
 public:
  void Set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvironmentChange() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Runs a shell command; its standard output, or nullopt when it failed.
inline std::optional<std::string> CommandOutput(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return std::nullopt;
  std::string out;
  std::array<char, 4096> chunk{};
  while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) out.append(chunk.data(), n);
  const int status = ::pclose(pipe.release());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

inline bool HaveProgram(const std::string& name) {
  const std::optional<std::string> path = CommandOutput("command -v " + name);
  return path && !path->empty();
}

class XProgramSession {
 public:
  // Starts Xvfb; Problem() says why when it could not be started.
  XProgramSession() {
    const std::optional<std::string> server = CommandOutput("command -v Xvfb");
    if (!server || server->empty()) {
      problem_ = "Xvfb is not installed";
      return;
    }
    // A number in use makes the server exit at once: try another.
    for (int attempt = 0; attempt < 8 && display_.empty(); ++attempt) {
      server_ = std::make_unique<SimProcess>(
          std::vector<std::string>{PrivateDisplay(attempt), "-displayfd", "1", "-screen", "0", "1280x900x24",
                                   "-nolisten", "tcp", "-noreset"},
          server->substr(0, server->find('\n')));
      for (int i = 0; i < 200 && display_.empty(); ++i) {
        for (const std::string& line : server_->Lines())
          if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
            display_ = ":" + line;
        if (display_.empty() && server_->WaitExit(std::chrono::milliseconds(50))) break;
      }
    }
    if (display_.empty()) problem_ = "Xvfb did not start: " + server_->AllLines();
  }

  const std::string& Problem() const { return problem_; }
  const std::string& Display() const { return display_; }
  const TempDir& Dir() const { return dir_; }

  // Starts the program (copied with the material-flow pictures beside it)
  // with args, on this display, with HOME in the temporary folder.
  SimProcess& Start(const std::string& program, const std::string& pictureDir,
                    const std::vector<std::string>& args) {
    const std::filesystem::path bin = dir_.Path() / "bin";
    std::filesystem::create_directories(bin / "logs");
    program_ = (bin / std::filesystem::path(program).filename()).string();
    // A link where the folders share a file system, a copy where they do not.
    std::error_code linkError;
    std::filesystem::create_hard_link(program, program_, linkError);
    if (linkError)
      std::filesystem::copy_file(program, program_, std::filesystem::copy_options::overwrite_existing);
    for (const char* corner : {"ul", "ll", "ur", "lr"}) {
      const std::string picture = std::string("MaterialFlow ") + corner + ".bmp";
      std::filesystem::copy_file(std::filesystem::path(pictureDir) / picture, bin / picture,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    std::filesystem::create_directories(dir_.Path() / "home");
    EnvironmentChange environment;
    environment.Set("DISPLAY", display_);
    environment.Set("HOME", (dir_.Path() / "home").string());
    environment.Set("QT_QPA_PLATFORM", "xcb");
    environment.Set("ASAN_OPTIONS", "detect_leaks=0");  // Qt keeps allocations to the end
    app_ = std::make_unique<SimProcess>(args, program_);
    return *app_;
  }

  // The program's log so far.
  std::string Log() const {
    std::string all;
    const std::filesystem::path logs = std::filesystem::path(program_).parent_path() / "logs";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(logs, error))
      all += ReadWholeFile(entry.path());
    return all;
  }
  bool WaitForLog(const std::string& text, std::chrono::milliseconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (Log().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  // Runs an X client (xdotool, xprop) on this display.
  std::optional<std::string> X(const std::string& command) const {
    return CommandOutput("DISPLAY=" + display_ + " " + command + " 2>/dev/null");
  }
  // The first visible window whose name matches (a regular expression).
  std::optional<std::string> WaitForWindow(const std::string& name, std::chrono::milliseconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (auto ids = X("xdotool search --onlyvisible --name '" + name + "'"); ids && !ids->empty())
        return ids->substr(0, ids->find('\n'));
      if (std::chrono::steady_clock::now() > until) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  // Gives window the keyboard and presses keys there (xdotool's names: "ctrl+p").
  bool PressKeys(const std::string& window, const std::string& keys) const {
    return X("xdotool windowfocus --sync " + window + " key --clearmodifiers " + keys).has_value();
  }

 private:
  TempDir dir_;
  std::string problem_;
  std::string display_;
  std::string program_;
  std::unique_ptr<SimProcess> server_;
  std::unique_ptr<SimProcess> app_;
};
