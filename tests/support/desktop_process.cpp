#include "support/desktop_process.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "comm/sim_process.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const Ms kPoll{100};

std::string DesktopProgram() {
#ifdef ORVEX_DESKTOP_PATH
  return ORVEX_DESKTOP_PATH;
#else
  return {};
#endif
}

// Runs a shell command line built by the test itself; its standard output.
std::string Capture(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  ::pclose(pipe);
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// Links (or copies) file into folder under the same name.
void Place(const fs::path& file, const fs::path& folder) {
  std::error_code error;
  fs::create_hard_link(file, folder / file.filename(), error);
  if (error) fs::copy_file(file, folder / file.filename(), fs::copy_options::overwrite_existing);
}

}  // namespace

XServer::XServer() {
  if (!fs::exists("/usr/bin/Xvfb")) {
    problem_ = "Xvfb is not installed (scripts/install-deps.sh installs it)";
    return;
  }
  if (Capture("command -v xdotool").empty()) {
    problem_ = "xdotool is not installed (scripts/install-deps.sh installs it)";
    return;
  }
  // -displayfd 1: the server writes the display number on standard output
  // once it takes connections. A number in use makes it exit: try another.
  // -noreset: by default the server resets when its last client leaves, and
  // a program connecting during that reset (a slow start while xdotool
  // polls for its window) is turned away.
  const std::regex number(R"(^\s*(\d+)\s*$)");
  for (int attempt = 0; attempt < 8 && display_.empty(); ++attempt) {
    server_ = std::make_unique<SimProcess>(
        std::vector<std::string>{PrivateDisplay(attempt), "-displayfd", "1", "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp", "-noreset"},
        "/usr/bin/Xvfb");
    const auto until = std::chrono::steady_clock::now() + Ms(30000);
    while (std::chrono::steady_clock::now() < until && display_.empty()) {
      for (const std::string& line : server_->Lines()) {
        std::smatch m;
        if (std::regex_match(line, m, number)) display_ = ":" + m[1].str();
      }
      if (display_.empty() && server_->WaitExit(kPoll)) break;
    }
  }
  if (display_.empty()) problem_ = "Xvfb did not start: " + server_->AllLines();
}

XServer::~XServer() = default;

std::string PrivateDisplay(int /*attempt*/) {
  // Drawn at random from a wide range: a number made from the process id
  // came round again for a test started a few hundred processes later,
  // while the earlier test's server could still be shutting down on it.
  static std::mt19937 numbers{std::random_device{}() ^ static_cast<unsigned>(::getpid())};
  return ":" + std::to_string(std::uniform_int_distribution<int>(1000, 59999)(numbers));
}

std::string Xdotool(const std::string& display, const std::string& args) {
  return Capture("DISPLAY=" + display + " xdotool " + args + " 2>/dev/null");
}

DesktopProcess::DesktopProcess(const XServer& x, const std::string& dir, const std::vector<std::string>& args)
    : x_(x) {
  const fs::path program = DesktopProgram();
  if (program.empty()) throw std::runtime_error("the desktop program was not built");
  folder_ = (fs::path(dir) / "program").string();
  fs::create_directories(folder_);
  Place(program, folder_);
  for (const auto& entry : fs::directory_iterator(program.parent_path()))
    if (entry.path().extension() == ".bmp") Place(entry.path(), folder_);
  fs::create_directories(fs::path(dir) / "home");
  // Inherited by the program: the private display and home, the real X platform.
  ::setenv("DISPLAY", x.Display().c_str(), 1);
  ::setenv("HOME", (fs::path(dir) / "home").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  ::unsetenv("XDG_STATE_HOME");
  program_ = std::make_unique<SimProcess>(args, (fs::path(folder_) / program.filename()).string());
}

DesktopProcess::~DesktopProcess() = default;

std::vector<std::string> DesktopProcess::Windows(const std::string& title) const {
  // The title is a regular expression to xdotool; ours hold no special
  // characters. The main window's caption may be followed by " - FILE".
  return Lines(Xdotool(x_.Display(), "search --onlyvisible --name '^" + title + "( - .*)?$'"));
}

std::string DesktopProcess::WindowTitles() const {
  std::string titles;
  for (const std::string& id : Lines(Xdotool(x_.Display(), "search --onlyvisible --name '.'")))
    titles += "[" + Xdotool(x_.Display(), "getwindowname " + id) + "]";
  return titles;
}

std::string DesktopProcess::WaitWindow(const std::string& title, Ms timeout) const {
  const auto until = std::chrono::steady_clock::now() + timeout;
  do {
    const std::vector<std::string> ids = Windows(title);
    if (!ids.empty()) return ids.front();
    std::this_thread::sleep_for(kPoll);
  } while (std::chrono::steady_clock::now() < until);
  return {};
}

bool DesktopProcess::WaitNoWindow(const std::string& title, Ms timeout) const {
  const auto until = std::chrono::steady_clock::now() + timeout;
  do {
    if (Windows(title).empty()) return true;
    std::this_thread::sleep_for(kPoll);
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

void DesktopProcess::Keys(const std::string& window, const std::vector<std::string>& keys) const {
  Xdotool(x_.Display(), "windowfocus --sync " + window);
  for (const std::string& key : keys) Xdotool(x_.Display(), "key --delay 50 " + key);
}

void DesktopProcess::Close(const std::string& window) const {
  // Xvfb runs no window manager: the request it would send is sent here.
  static const char* const script = R"(
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class Msg(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 24)]
d = x.XOpenDisplay(None)
w = int(sys.argv[1])
m = Msg(33, 0, 1, d, w, x.XInternAtom(d, b"WM_PROTOCOLS", 0), 32)
m.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XSendEvent(d, w, 0, 0, ctypes.byref(m))
x.XFlush.argtypes = [ctypes.c_void_p]
x.XFlush(d)
)";
  const std::string scriptFile = folder_ + "/close_window.py";
  WriteWholeFile(scriptFile, script);
  Capture("DISPLAY=" + x_.Display() + " python3 " + scriptFile + " " + window + " 2>&1");
}

std::string DesktopProcess::Log() const {
  std::string all;
  const fs::path logs = fs::path(folder_) / "logs";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(logs, error)) all += ReadWholeFile(entry.path().string());
  return all;
}

bool DesktopProcess::WaitLog(const std::string& text, int count, Ms timeout) const {
  const auto until = std::chrono::steady_clock::now() + timeout;
  do {
    const std::string log = Log();
    int found = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
      ++found;
    if (found >= count) return true;
    std::this_thread::sleep_for(kPoll);
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

std::optional<int> DesktopProcess::WaitExit(Ms timeout) {
  return program_->WaitExit(timeout);
}

std::string DesktopProcess::Output() const {
  return program_->AllLines();
}
