// The network send queue: at most one waiting write per key while coalescing is on.
#pragma once

#include <array>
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
  // Removes and returns the front entry in one locked step, so a later push can never replace a
  // packet that is already on its way.
  std::optional<QueuedPacket> PopFront();
  void Clear();
  size_t Size() const;
  // Longest the queue has been since the last ResetPeak(); for measurements.
  size_t PeakSize() const;
  void ResetPeak();

 private:
  mutable std::mutex mutex_;  // guards entries_ and peak_
  std::deque<QueuedPacket> entries_;
  size_t peak_ = 0;
};

}  // namespace dsp
