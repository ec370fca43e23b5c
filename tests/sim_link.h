// An in-process link to the simulator: commands go straight to SimProcessor::HandleCommand and
// the replies reach DispatchReply on a reader thread of their own, as a real transport's would.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "protocol/context.h"
#include "protocol/dispatcher.h"
#include "protocol/transport.h"
#include "sim/processor.h"

namespace dsp::test {

class SimLink final : public LinkTransport {
 public:
  // closeAfter > 0: the link drops after that many commands, as an unplugged processor would.
  SimLink(DspContext& ctx, dspsim::SimProcessor& sim, LinkKind kind = LinkKind::Usb,
          int closeAfter = 0)
      : ctx_(ctx), sim_(sim), kind_(kind), closeAfter_(closeAfter) {
    sim_.SetNoticeSink([this](const dspsim::Packet& p) { Deliver({p}); });
    reader_ = std::thread([this] { ReadLoop(); });
  }
  ~SimLink() override {
    sim_.SetNoticeSink({});
    Close();
    reader_.join();
  }

  LinkKind Kind() const override { return kind_; }
  bool IsOpen() const override {
    std::lock_guard lock(mutex_);
    return open_;
  }
  int WritePacket(std::span<const uint8_t> bytes) override {
    std::function<void(std::span<const uint8_t>)> hook;
    {
      std::lock_guard lock(mutex_);
      if (!open_ || bytes.empty()) return 0;
      if (closeAfter_ > 0 && ++commands_ >= closeAfter_) open_ = false;
      hook = writeHook_;
    }
    std::span<const uint8_t> command = bytes;
    if (kind_ == LinkKind::Network) {
      if (bytes[0] == 0x80) {
        sim_.HandleZWave(bytes.subspan(1));
        return 0;
      }
      command = bytes.subspan(1);
    }
    if (hook) hook(command);
    Deliver(sim_.HandleCommand(command));
    return kind_ == LinkKind::Usb ? static_cast<int>(bytes.size()) : 0;
  }

  // Called with each command (without the network prefix) on its way to the processor, on the
  // sender's thread: a test can hold a command in flight there.
  void SetWriteHook(std::function<void(std::span<const uint8_t>)> hook) {
    std::lock_guard lock(mutex_);
    writeHook_ = std::move(hook);
  }

  void Close() {
    {
      std::lock_guard lock(mutex_);
      open_ = false;
      stop_ = true;
    }
    cv_.notify_all();
  }

 private:
  void Deliver(const dspsim::Packets& replies) {
    {
      std::lock_guard lock(mutex_);
      if (!open_) return;
      for (const auto& r : replies) {
        dspsim::Packet p{0x00};  // report id / prefix byte
        p.insert(p.end(), r.begin(), r.end());
        inbox_.push_back(std::move(p));
      }
    }
    cv_.notify_all();
  }
  void ReadLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      cv_.wait(lock, [&] { return stop_ || !inbox_.empty() || !open_; });
      if (inbox_.empty() && (stop_ || !open_)) break;
      dspsim::Packet p = std::move(inbox_.front());
      inbox_.pop_front();
      lock.unlock();
      DispatchReply(ctx_, p);
      lock.lock();
    }
    // A reader that ends lets a waiting sender go.
    ctx_.replyEvent.Set();
  }

  DspContext& ctx_;
  dspsim::SimProcessor& sim_;
  const LinkKind kind_;
  const int closeAfter_;
  mutable std::mutex mutex_;  // guards open_, stop_, commands_, writeHook_ and inbox_
  std::condition_variable cv_;
  bool open_ = true;
  bool stop_ = false;
  int commands_ = 0;
  std::deque<dspsim::Packet> inbox_;
  std::function<void(std::span<const uint8_t>)> writeHook_;
  std::thread reader_;
};

}  // namespace dsp::test
