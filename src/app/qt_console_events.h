// Carries the link's messages onto the window's thread. Post queues; Send queues and waits for the
// handler, but never while the window's own thread calls it (it runs at once) and never after the
// window detached (closing joins the link threads, which may be waiting here).
#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "protocol/console_events.h"

namespace dsp::gui {

class QtConsoleEvents final : public ConsoleEvents {
 public:
  using Handler = std::function<void(ConsoleMessage, uintptr_t)>;
  using ErrorHandler = std::function<void(uint8_t, uint8_t, uint8_t)>;
  using ProblemHandler = std::function<void(LinkProblem, const std::string&)>;

  QtConsoleEvents(QObject* receiver, Handler handler, ErrorHandler errorHandler = {},
                  ProblemHandler problemHandler = {});
  ~QtConsoleEvents() override;

  void Post(ConsoleMessage message, uintptr_t wParam) override;
  void Send(ConsoleMessage message, uintptr_t wParam) override;
  void ProcessorError(uint8_t code, uint8_t command1, uint8_t command2) override;
  void LinkProblemFound(LinkProblem problem, std::string_view text) override;
  // Runs handler on the receiver's thread after a state change; changes that come while one run
  // is queued are folded into it.
  void SetStateHandler(std::function<void()> handler) { stateHandler_ = std::move(handler); }
  void StateChanged() override;

  // Drops later messages and releases every waiting Send. Call on the receiver's thread before
  // the receiver goes away.
  void Detach();
  // While released, Send neither waits nor queues: the window's thread is about to wait for the
  // link's threads (closing the link), and a link thread waiting here would never finish.
  void BeginRelease();
  void EndRelease();

 private:
  bool Queue(std::function<void()> call);
  std::mutex mutex_;  // guards receiver_, detached_ and the completion flags Send waits on
  std::condition_variable done_;
  QObject* receiver_;
  bool detached_ = false;
  int releaseDepth_ = 0;
  Handler handler_;
  ErrorHandler errorHandler_;
  ProblemHandler problemHandler_;
  std::function<void()> stateHandler_;
  std::atomic<bool> statePending_{false};
};

}  // namespace dsp::gui
