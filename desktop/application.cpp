/*
 * Installs the program's exception hooks on the application object. The constructor puts
 * ExceptHandler in place as the terminate handler and keeps the one it replaced, and the
 * destructor restores it. notify catches whatever an event handler throws and passes it to
 * AppException, which logs it and reports it through the exception window. ExceptHandler logs an
 * exception that nothing caught, reports it with the log-only action, chains to the saved handler
 * and ends the program.
 */
#include "desktop/application.h"

#include <QIcon>
#include <cstdio>
#include <string>
#include <typeinfo>

#include "desktop/exception_window.h"
#include "settings/log.h"

namespace {

// A file-scope copy of the replaced handler, because ExceptHandler is a plain function and cannot
// reach the object's savedHandler_; the destructor sets it back to nullptr.
std::terminate_handler savedTerminate = nullptr;

// Rethrows the pointer to look inside it. A std::exception gives " <type name>: <what>", anything
// else gives " of an unknown type", and a null pointer gives "".
std::string Describe(std::exception_ptr error) {
  if (!error) return "";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return std::string(" ") + typeid(e).name() + ": " + e.what();
  } catch (...) {
    return " of an unknown type";
  }
}

[[noreturn]] void ExceptHandler() {
  const std::string text = UnhandledExceptionText(std::current_exception());
  Logout().AddToLog("ExceptHandler: " + text, true, true);
  std::fprintf(stderr, "%s\n", text.c_str());
  // Recorded in the window's memos; the program cannot show it any more.
  ExceptionReportAt("ExceptHandler", text, nullptr, ExceptActionLogMessageAndIgnore, 0);
  // std::abort ends the program if no handler was saved or if the saved one returns.
  if (savedTerminate) savedTerminate();
  std::abort();
}

}  // namespace

std::string UnhandledExceptionText(std::exception_ptr error) {
  return "Unhandled exception" + Describe(error);
}

void AppException() {
  std::string message;
  try {
    // Rethrows the exception currently being handled, so AppException may only be called from
    // inside a catch block, as notify does.
    throw;
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "unknown exception";
  }
  Logout().AddToLog("TExceptionReporting.AppException: " + message, true, true);
  ExceptionReport("TExceptionReporting.AppException", message, nullptr, ExceptActionDefault);
}

OrvexApplication::OrvexApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // Every window shows the program's icon; the desktop entry of that name
  // (StartupWMClass OrvexPrintMac) is the one a desktop groups them under.
  setWindowIcon(QIcon(":/orvexprint/orvexprint.svg"));
  setDesktopFileName("orvexprint");
  savedHandler_ = std::set_terminate(ExceptHandler);
  savedTerminate = savedHandler_;
}

OrvexApplication::~OrvexApplication() {
  std::set_terminate(savedHandler_);
  savedTerminate = nullptr;
}

bool OrvexApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    AppException();
    // Reports the event as not handled and lets the event loop carry on.
    return false;
  }
}
