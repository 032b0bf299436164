#pragma once
// The real desktop program as a separate process, driven the way a user
// drives it: on a private X server (Xvfb), with keys and window queries
// through xdotool, watching what a user would see (the windows on screen,
// the exit code) and what the program wrote (its log, the settings file).
//
// The program is started from a private folder that holds a hard link to the
// built binary and its material-flow pictures, so its log (written beside
// the program) belongs to this one run even when other tests run at the same
// time. HOME points into that folder, so the user's own files are never seen.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SimProcess;

using Ms = std::chrono::milliseconds;

// Generous: the machine may be busy with other builds.
inline constexpr Ms kProcessWait{60000};

// A private X server for the test (Xvfb -displayfd picks a free display).
class XServer {
 public:
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // ":N", or empty when no X server could be started (Problem() says why).
  const std::string& Display() const { return display_; }
  const std::string& Problem() const { return problem_; }

 private:
  std::unique_ptr<SimProcess> server_;
  std::string display_;
  std::string problem_;
};

// Runs xdotool on display with args; its standard output (empty on failure).
std::string Xdotool(const std::string& display, const std::string& args);

// A display number (":N") for a private X server, drawn anew for each test
// process and each attempt. Not the first free one (:0, :1 ...): a server
// that is shutting down can still remove the socket of a new server that
// took its number at once.
std::string PrivateDisplay(int attempt);

class DesktopProcess {
 public:
  // Starts the desktop program from a folder of its own under dir, with
  // args after the program name.
  DesktopProcess(const XServer& x, const std::string& dir, const std::vector<std::string>& args);
  ~DesktopProcess();
  DesktopProcess(const DesktopProcess&) = delete;
  DesktopProcess& operator=(const DesktopProcess&) = delete;

  // The ids of the windows on screen whose title is exactly title.
  std::vector<std::string> Windows(const std::string& title) const;
  // Titles of every window on screen (for failure messages).
  std::string WindowTitles() const;
  // Waits until a window titled title is on screen; its id, or empty.
  std::string WaitWindow(const std::string& title, Ms timeout = kProcessWait) const;
  // Waits until no window titled title is on screen.
  bool WaitNoWindow(const std::string& title, Ms timeout = kProcessWait) const;

  // Gives window the keyboard focus and types keys (xdotool key names:
  // "Tab", "space", "Return", "Escape", "ctrl+o").
  void Keys(const std::string& window, const std::vector<std::string>& keys) const;

  // Asks window to close as a window manager's close button does
  // (WM_DELETE_WINDOW).
  void Close(const std::string& window) const;

  // The program's log so far, and waiting for a line that contains text
  // (counting from the start; the nth such line with count).
  std::string Log() const;
  bool WaitLog(const std::string& text, int count = 1, Ms timeout = kProcessWait) const;

  // Waits for the program to end; its exit code, or nullopt.
  std::optional<int> WaitExit(Ms timeout = kProcessWait);
  // Standard output and error of the program so far.
  std::string Output() const;

 private:
  const XServer& x_;
  std::string folder_;
  std::unique_ptr<SimProcess> program_;
};

// The main window's caption, the title of its message boxes and the
// progress window's.
inline constexpr const char* kMainWindowTitle = "Trimora Interface for Illustrator";
inline constexpr const char* kMessageTitle = "OrvexPrintMac";
inline constexpr const char* kProgressTitle = "Form1";
inline constexpr const char* kPropertiesTitle = "Cutter Properties";
