/*
 * Implements the shared console context. One mutex guards the transport, events, debug sink and
 * both hooks; each is copied under the lock and used after it is released. Separate mutexes guard
 * retired transports and recorders. Transports are released outside every lock because releasing a
 * link can join threads that take those locks.
 */
#include "protocol/context.h"

#include <algorithm>

namespace dsp {

// Each duration is multiplied, truncated and floored at 1: 20 scaled by 0.01 gives 0.2, truncates
// to 0, and is raised to 1, so no wait becomes zero.
LinkTiming LinkTiming::Scaled(double factor) const {
  const auto s = [factor](ms d) {
    return ms(
        std::max<long long>(1, static_cast<long long>(static_cast<double>(d.count()) * factor)));
  };
  LinkTiming t;
  t.replyWait = s(replyWait);
  t.silence = s(silence);
  t.tick = s(tick);
  t.poll = s(poll);
  t.syncGuard = s(syncGuard);
  t.usbReaderJoin = s(usbReaderJoin);
  t.sleep20 = s(sleep20);
  t.sleep50 = s(sleep50);
  t.sleep100 = s(sleep100);
  t.sleep150 = s(sleep150);
  t.sleep500 = s(sleep500);
  t.learnedKeyClose = s(learnedKeyClose);
  t.connect = s(connect);
  return t;
}

DspContext::DspContext(LinkTiming t) : timing(t) {
  // No room hook is installed yet, so only the default image and the cleared history take effect.
  LoadDefaultImage();
}

DspContext::~DspContext() {
  // The link's threads still use the rest of the context while they are being joined.
  SetTransport(nullptr);
  // Also destroys any links that retired themselves before the transport was dropped.
  ReapTransports();
}

void DspContext::RetireTransport(std::unique_ptr<LinkTransport> transport) {
  std::lock_guard lock(retiredMutex_);
  retired_.push_back(std::move(transport));
}

void DspContext::ReapTransports() {
  std::vector<std::unique_ptr<LinkTransport>> retired;
  {
    std::lock_guard lock(retiredMutex_);
    // Swapping leaves retired_ empty, so links that retire during the destruction below go into
    // the fresh vector.
    retired.swap(retired_);
  }
  // Destroyed outside the lock, which a link retiring itself meanwhile needs.
  retired.clear();
}

void DspContext::SetTransport(std::shared_ptr<LinkTransport> transport) {
  {
    std::lock_guard lock(mutex_);
    // The old transport ends up in the parameter and is released after the lock is gone.
    transport_.swap(transport);
  }
  // The old transport may join its threads when released, and they take the lock: release it
  // outside.
  transport.reset();
}

std::shared_ptr<LinkTransport> DspContext::Transport() const {
  std::lock_guard lock(mutex_);
  return transport_;
}

bool DspContext::LinkOpen() const {
  // Holding a copy of the shared pointer keeps the transport alive during IsOpen even if another
  // thread replaces it.
  auto t = Transport();
  return t && t->IsOpen();
}

void DspContext::SetEvents(ConsoleEvents* events) {
  std::lock_guard lock(mutex_);
  events_ = events;
}

ConsoleEvents& DspContext::Events() const {
  std::lock_guard lock(mutex_);
  return events_ ? *events_ : nullEvents_;
}

void DspContext::SetDebugSink(std::function<void(std::string_view)> sink) {
  std::lock_guard lock(mutex_);
  debugSink_ = std::move(sink);
}

void DspContext::AddRecorder(std::shared_ptr<LinkRecorder> recorder) {
  if (!recorder) return;
  std::lock_guard lock(recorderMutex_);
  recorders_.push_back(std::move(recorder));
  // The flag lets RecordFrame return after one atomic load, without the lock, while nobody
  // records.
  recording_ = true;
}

void DspContext::RemoveRecorder(const LinkRecorder* recorder) {
  std::lock_guard lock(recorderMutex_);
  std::erase_if(recorders_, [&](const auto& r) { return r.get() == recorder; });
  recording_ = !recorders_.empty();
}

void DspContext::RecordFrame(FrameDirection direction, LinkKind kind,
                             std::span<const uint8_t> bytes) const {
  // Empty frames are never recorded.
  if (!recording_.load() || bytes.empty()) return;
  std::lock_guard lock(recorderMutex_);
  // The time is taken under the lock so the lines of every recorder are in time order.
  const auto at = std::chrono::steady_clock::now();
  for (const auto& r : recorders_) r->Record(at, direction, kind, bytes);
}

void DspContext::Debug(std::string_view line) const {
  std::function<void(std::string_view)> sink;
  {
    std::lock_guard lock(mutex_);
    // Copied and called outside the lock, so a sink that calls a method taking mutex_ does not
    // deadlock; both hook runners below do the same.
    sink = debugSink_;
  }
  if (sink) sink(line);
}

void DspContext::SetRoomSettingsHook(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  roomHook_ = std::move(hook);
}

void DspContext::RunRoomSettingsHook() const {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    hook = roomHook_;
  }
  if (hook) hook();
}

void DspContext::SetDelayedFullReadHook(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  fullReadHook_ = std::move(hook);
}

void DspContext::RunDelayedFullReadHook() const {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    hook = fullReadHook_;
  }
  if (hook) hook();
}

void DspContext::ImageToModel() {
  // The model runs the room hook during the conversion; the history is cleared afterwards because
  // its steps belong to the replaced setting.
  model.ImageToModel([this] { RunRoomSettingsHook(); });
  history.Clear();
}

void DspContext::LoadDefaultImage() {
  model.LoadDefaultImage([this] { RunRoomSettingsHook(); });
  history.Clear();
}

}  // namespace dsp
