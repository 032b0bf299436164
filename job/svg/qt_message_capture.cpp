#include "job/svg/qt_message_capture.h"

#include <QString>
#include <QtGlobal>
#include <mutex>

namespace {

// The capture of this thread, if any.
thread_local std::vector<QtMessage>* tCaptured = nullptr;

std::mutex gInstallMutex;
int gActive = 0;                       // captures alive, over all threads
QtMessageHandler gPrevious = nullptr;  // the handler before the first of them

void Handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (tCaptured) {
    tCaptured->push_back(QtMessage{context.category ? context.category : "default", message.toStdString()});
    return;
  }
  QtMessageHandler previous;
  {
    std::lock_guard lock(gInstallMutex);
    previous = gPrevious;
  }
  if (previous) previous(type, context, message);
}

}  // namespace

QtMessageCapture::QtMessageCapture() : outer_(nullptr) {
  {
    std::lock_guard lock(gInstallMutex);
    if (gActive++ == 0) gPrevious = qInstallMessageHandler(Handler);
  }
  // A capture inside another on the same thread takes over until it ends.
  outer_ = tCaptured;
  tCaptured = &messages_;
}

QtMessageCapture::~QtMessageCapture() {
  tCaptured = outer_;
  std::lock_guard lock(gInstallMutex);
  if (--gActive == 0) {
    qInstallMessageHandler(gPrevious);
    gPrevious = nullptr;
  }
}
