// Recording doubles for the transport and console seams.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "protocol/console_events.h"
#include "protocol/context.h"
#include "protocol/transport.h"
#include "protocol/wire.h"

namespace dsp::test {

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes, also when an assertion ends the test early.
class ScratchDir {
 public:
  // mkdtemp turns the six X's into a unique suffix in place inside the string's buffer and creates
  // the folder. On failure path_ stays empty, and Ok() reports false.
  explicit ScratchDir(const std::string& prefix = "dsp-test") {
    std::string t = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
    if (::mkdtemp(t.data())) path_ = t;
  }
  // The error_code form of remove_all keeps a failed cleanup from throwing out of the destructor.
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  // Copying is deleted so that two objects can never remove the same folder.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  bool Ok() const { return !path_.empty(); }
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Waits for a condition another thread makes true, at most `limit`; false when it never did.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  // The deadline is checked only after the condition, so a condition that is already true returns
  // true even with a zero limit. Otherwise it polls once a millisecond.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Stores every packet as hex text under a lock. For USB a write returns the byte count; for any
// other kind it returns 0.
class RecordingTransport final : public LinkTransport {
 public:
  explicit RecordingTransport(LinkKind kind, bool open = true) : kind_(kind), open_(open) {}
  LinkKind Kind() const override { return kind_; }
  bool IsOpen() const override { return open_; }
  int WritePacket(std::span<const uint8_t> bytes) override {
    std::lock_guard lock(mutex_);
    sent_.push_back(HexBytes(bytes));
    return kind_ == LinkKind::Usb ? static_cast<int>(bytes.size()) : 0;
  }
  std::vector<std::string> Sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  void SetOpen(bool open) { open_ = open; }

 private:
  LinkKind kind_;
  // Atomic so that SetOpen and IsOpen can run on different threads without taking the mutex.
  std::atomic<bool> open_;
  mutable std::mutex mutex_;
  std::vector<std::string> sent_;
};

// Keeps every Post and Send in the order they arrived; sent marks which of the two was used.
class RecordingEvents final : public ConsoleEvents {
 public:
  struct Call {
    ConsoleMessage message;
    uintptr_t wParam;
    bool sent;
  };
  void Post(ConsoleMessage m, uintptr_t w) override { Add({m, w, false}); }
  void Send(ConsoleMessage m, uintptr_t w) override { Add({m, w, true}); }
  // Returns a copy, so the caller reads it without holding the lock while other threads keep
  // adding.
  std::vector<Call> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  void Add(Call c) {
    std::lock_guard lock(mutex_);
    calls_.push_back(c);
  }
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

// Collects debug lines.
struct DebugLines {
  // The sink captures this, so the DebugLines must outlive the context's use of it; the sync
  // tests' Rig declares it before ctx for that reason.
  void Attach(DspContext& ctx) {
    ctx.SetDebugSink([this](std::string_view s) {
      std::lock_guard lock(mutex);
      lines.emplace_back(s);
    });
  }
  std::vector<std::string> Get() {
    std::lock_guard lock(mutex);
    return lines;
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

}  // namespace dsp::test
