/*
 * A deque of fixed-size packet copies under one mutex. Producers push to either end, optionally
 * replacing a queued packet that has the same key in place. A writer, woken by WaitForEntry, pops
 * entries from the front.
 */
#include "protocol/send_queue.h"

#include <algorithm>

namespace dsp {

namespace {

QueuedPacket Entry(std::span<const uint8_t> packet) {
  QueuedPacket entry;
  // A packet shorter than five bytes leaves the rest of its key zero, and the sixth key byte is
  // always zero. Both pushes check the length first, so the copy fits data.
  std::copy_n(packet.begin(), std::min<size_t>(5, packet.size()), entry.key.begin());
  std::copy(packet.begin(), packet.end(), entry.data.begin());
  entry.length = static_cast<uint32_t>(packet.size());
  return entry;
}

}  // namespace

bool SendQueue::PushFront(std::span<const uint8_t> packet) {
  if (packet.size() > kMaxQueuedPacket) return false;
  {
    std::lock_guard lock(mutex_);
    entries_.push_front(Entry(packet));
    peak_ = std::max(peak_, entries_.size());
  }
  pushed_.notify_all();
  return true;
}

bool SendQueue::Push(std::span<const uint8_t> packet, bool coalesce) {
  if (packet.size() > kMaxQueuedPacket) return false;
  const QueuedPacket entry = Entry(packet);

  {
    std::lock_guard lock(mutex_);
    // Coalescing overwrites the first queued entry with an equal key and keeps its place in line;
    // the length and peak do not change.
    auto same = coalesce ? std::find_if(entries_.begin(), entries_.end(),
                                        [&](const QueuedPacket& q) { return q.key == entry.key; })
                         : entries_.end();
    if (same != entries_.end()) {
      // The newer value takes the older one's place; the writer already knows it has work.
      *same = entry;
      return true;
    }
    entries_.push_back(entry);
    peak_ = std::max(peak_, entries_.size());
  }
  pushed_.notify_all();
  return true;
}

void SendQueue::WakeWaiters() {
  { std::lock_guard lock(mutex_); }
  pushed_.notify_all();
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
  // The peak restarts from the current length, not from zero.
  peak_ = entries_.size();
}

}  // namespace dsp
