// Recording doubles for the transport and console seams.
#pragma once

#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "protocol/console_events.h"
#include "protocol/context.h"
#include "protocol/transport.h"
#include "protocol/wire.h"

namespace dsp::test {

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
  std::atomic<bool> open_;
  mutable std::mutex mutex_;
  std::vector<std::string> sent_;
};

class RecordingEvents final : public ConsoleEvents {
 public:
  struct Call {
    ConsoleMessage message;
    uintptr_t wParam;
    bool sent;
  };
  void Post(ConsoleMessage m, uintptr_t w) override { Add({m, w, false}); }
  void Send(ConsoleMessage m, uintptr_t w) override { Add({m, w, true}); }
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
