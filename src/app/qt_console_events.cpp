/*
 * Carries link-thread calls onto the receiver's thread by queueing each one as a functor on the
 * receiver through Queue. Queue shares one mutex with Detach and the release counter. Send also
 * waits on a condition variable that is signalled by Detach, by BeginRelease and by the queued
 * call when it finishes. A link thread blocked in Send is therefore freed when the window detaches
 * or releases.
 */
#include "app/qt_console_events.h"

#include <QMetaObject>
#include <QThread>
#include <memory>

namespace dsp::gui {

QtConsoleEvents::QtConsoleEvents(QObject* receiver, Handler handler, ErrorHandler errorHandler,
                                 ProblemHandler problemHandler)
    : receiver_(receiver),
      handler_(std::move(handler)),
      errorHandler_(std::move(errorHandler)),
      problemHandler_(std::move(problemHandler)) {}

QtConsoleEvents::~QtConsoleEvents() {
  Detach();
}

void QtConsoleEvents::Detach() {
  std::lock_guard lock(mutex_);
  detached_ = true;
  receiver_ = nullptr;
  done_.notify_all();
}

void QtConsoleEvents::BeginRelease() {
  std::lock_guard lock(mutex_);
  // Counted, so nested releases need matching EndRelease calls; the notify frees any Send that is
  // already waiting.
  ++releaseDepth_;
  done_.notify_all();
}

void QtConsoleEvents::EndRelease() {
  std::lock_guard lock(mutex_);
  if (releaseDepth_ > 0) --releaseDepth_;
}

bool QtConsoleEvents::Queue(std::function<void()> call) {
  std::lock_guard lock(mutex_);
  if (detached_ || !receiver_) return false;
  // The receiver cannot go away while the lock is held: Detach takes it first.
  return QMetaObject::invokeMethod(receiver_, std::move(call), Qt::QueuedConnection);
}

void QtConsoleEvents::Post(ConsoleMessage message, uintptr_t wParam) {
  Queue([this, message, wParam] { handler_(message, wParam); });
}

void QtConsoleEvents::Send(ConsoleMessage message, uintptr_t wParam) {
  // Shared with the queued call, so the flag stays valid even when Send stops waiting before that
  // call runs.
  auto finished = std::make_shared<bool>(false);
  bool onReceiverThread = false;
  {
    std::lock_guard lock(mutex_);
    if (detached_ || releaseDepth_ > 0) return;
    onReceiverThread = receiver_ && receiver_->thread() == QThread::currentThread();
  }
  // Waiting here would block the very thread that has to run the queued call, so the handler runs
  // at once instead.
  if (onReceiverThread) {
    handler_(message, wParam);
    return;
  }
  if (!Queue([this, message, wParam, finished] {
        handler_(message, wParam);
        std::lock_guard lock(mutex_);
        *finished = true;
        done_.notify_all();
      }))
    return;
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return *finished || detached_ || releaseDepth_ > 0; });
}

void QtConsoleEvents::LinkProblemFound(LinkProblem problem, std::string_view text) {
  if (!problemHandler_) return;
  Queue([this, problem, line = std::string(text)] { problemHandler_(problem, line); });
}

void QtConsoleEvents::ProcessorError(uint8_t code, uint8_t command1, uint8_t command2) {
  if (!errorHandler_) return;
  Queue([this, code, command1, command2] { errorHandler_(code, command1, command2); });
}

void QtConsoleEvents::StateChanged() {
  // A run that is already queued covers this change. If queueing fails, the flag is cleared so a
  // later change can try again.
  if (!stateHandler_ || statePending_.exchange(true)) return;
  if (!Queue([this] {
        statePending_ = false;
        stateHandler_();
      }))
    statePending_ = false;
}

}  // namespace dsp::gui
