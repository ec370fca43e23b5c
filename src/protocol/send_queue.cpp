#include "protocol/send_queue.h"

#include <algorithm>

namespace dsp {

bool SendQueue::Push(std::span<const uint8_t> packet, bool coalesce) {
  if (packet.size() > kMaxQueuedPacket) return false;
  QueuedPacket entry;
  std::copy_n(packet.begin(), std::min<size_t>(5, packet.size()), entry.key.begin());
  std::copy(packet.begin(), packet.end(), entry.data.begin());
  entry.length = static_cast<uint32_t>(packet.size());

  std::lock_guard lock(mutex_);
  if (coalesce) {
    auto same = std::find_if(entries_.begin(), entries_.end(),
                             [&](const QueuedPacket& q) { return q.key == entry.key; });
    if (same != entries_.end()) {
      *same = entry;
      return true;
    }
  }
  entries_.push_back(entry);
  peak_ = std::max(peak_, entries_.size());
  return true;
}

std::optional<QueuedPacket> SendQueue::PopFront() {
  std::lock_guard lock(mutex_);
  if (entries_.empty()) return std::nullopt;
  QueuedPacket front = entries_.front();
  entries_.pop_front();
  return front;
}

void SendQueue::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

size_t SendQueue::Size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

size_t SendQueue::PeakSize() const {
  std::lock_guard lock(mutex_);
  return peak_;
}

void SendQueue::ResetPeak() {
  std::lock_guard lock(mutex_);
  peak_ = entries_.size();
}

}  // namespace dsp
