#pragma once
// The application object with the exception hooks: an exception escaping any
// event handler is reported (routine "TExceptionReporting.AppException") and
// the program keeps running; an exception nothing catches anywhere (the
// last-chance handler, "ExceptHandler") is written to the log, reported and
// then ends the program as the runtime would.

#include <QApplication>
#include <exception>

class OrvexApplication : public QApplication {
  Q_OBJECT
 public:
  OrvexApplication(int& argc, char** argv);
  ~OrvexApplication() override;

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  std::terminate_handler savedHandler_;
};

// Reports the exception being handled as the application exception event does.
void AppException();
// The last-chance handler's text: "Unhandled exception" + the exception's description.
std::string UnhandledExceptionText(std::exception_ptr error);
