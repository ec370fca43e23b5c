// The network send queue: at most one waiting write per key while coalescing is on.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>

namespace dsp {

constexpr size_t kMaxQueuedPacket = 66;

struct QueuedPacket {
  std::array<uint8_t, 6> key{};  // first five packet bytes, zero-filled
  std::array<uint8_t, kMaxQueuedPacket> data{};
  uint32_t length = 0;

  std::span<const uint8_t> Bytes() const { return {data.data(), length}; }
};

class SendQueue {
 public:
  // Returns false when the packet is too long to be queued.
  bool Push(std::span<const uint8_t> packet, bool coalesce);
  // Puts the packet before every waiting entry, never coalesced.
  bool PushFront(std::span<const uint8_t> packet);
  // Removes and returns the front entry in one locked step, so a later push can never replace a
  // packet that is already on its way.
  std::optional<QueuedPacket> PopFront();
  void Clear();
  size_t Size() const;
  // Waits until an entry is queued, stop() turns true or the bound passes; true when an entry
  // is there. stop is evaluated under the queue lock, so a WakeWaiters() after whatever stop
  // reads has changed is never missed.
  template <typename Stop>
  bool WaitForEntry(std::chrono::milliseconds bound, Stop stop);
  // Lets every waiter look at its stop condition again.
  void WakeWaiters();
  // Longest the queue has been since the last ResetPeak(); for measurements.
  size_t PeakSize() const;
  void ResetPeak();

 private:
  mutable std::mutex mutex_;  // guards entries_ and peak_; pushed_ waits under it
  std::condition_variable pushed_;
  std::deque<QueuedPacket> entries_;
  size_t peak_ = 0;
};

template <typename Stop>
bool SendQueue::WaitForEntry(std::chrono::milliseconds bound, Stop stop) {
  std::unique_lock lock(mutex_);
  pushed_.wait_for(lock, bound, [&] { return !entries_.empty() || stop(); });
  return !entries_.empty();
}

}  // namespace dsp
