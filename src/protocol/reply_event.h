// Auto-reset event: Set() lets exactly one waiter through; a successful wait consumes the signal.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace dsp {

class ReplyEvent {
 public:
  void Set() {
    {
      std::lock_guard lock(mutex_);
      signalled_ = true;
    }
    cv_.notify_one();
  }
  void Reset() {
    std::lock_guard lock(mutex_);
    signalled_ = false;
  }
  // True when the event was signalled within the time-out (and is now consumed).
  bool WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, timeout, [&] { return signalled_; })) return false;
    signalled_ = false;
    return true;
  }
  bool IsSet() const {
    std::lock_guard lock(mutex_);
    return signalled_;
  }

 private:
  mutable std::mutex mutex_;  // guards signalled_
  std::condition_variable cv_;
  bool signalled_ = true;
};

}  // namespace dsp
