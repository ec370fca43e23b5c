/*
 * Simulates USB HID devices in-process. The backend keeps a list of shared Device records; each
 * successful Open adds a HandleState that the device holds weakly and the returned Handle holds
 * strongly. A write is logged as hex and its bytes after the report id go to the device's
 * responder outside the device lock. Each reply is wrapped as an input report and queued on every
 * live handle of that device, and Inject queues unsolicited packets the same way. Read blocks on
 * its own handle's condition variable until a report, a cancel, an unplug or a one-shot failure
 * arrives, while Plug and Unplug announce through the notice sink.
 */
#include "sim/virtual_hid.h"

#include <algorithm>
#include <condition_variable>
#include <deque>

#include "protocol/wire.h"

namespace dspsim {

using dsp::HidOpenError;
using dsp::HidReadResult;
using dsp::HidReport;

// One open handle's view of the device: the input reports it has not read yet and the faults
// waiting for its reader.
struct HandleState {
  std::mutex mutex;  // guards everything below
  std::condition_variable cv;
  std::deque<HidReport> reports;
  // One-shot: Read clears it after returning Failed, so setting it twice before a read still fails
  // only one read.
  bool failNext = false;
  // Never cleared, not even by a later Plug, so a handle opened before an unplug stays dead and a
  // fresh Open is needed.
  bool unplugged = false;
  // Checked first in Read, so once set every read returns Cancelled even with reports still
  // queued.
  bool cancelled = false;

  // The waiting readers are woken after the lock is released, so they do not wake only to block on
  // the mutex again.
  void Push(const HidReport& report) {
    {
      std::lock_guard lock(mutex);
      reports.push_back(report);
    }
    cv.notify_all();
  }
  // Any flag set through here wakes a Read blocked in its wait, so the flag takes effect at once.
  template <typename F>
  void Change(F&& f) {
    {
      std::lock_guard lock(mutex);
      f(*this);
    }
    cv.notify_all();
  }
};

struct VirtualHidBackend::Device {
  std::mutex mutex;  // guards everything below but info.path, which never changes
  HidInterfaceInfo info;
  VirtualResponder responder;
  bool plugged = false;
  bool denied = false;
  bool silent = false;
  std::vector<std::string> written;
  // Weak, so a handle its owner destroys frees its state; LiveHandles prunes the expired entries.
  // Callers must hold mutex.
  std::vector<std::weak_ptr<HandleState>> handles;

  // The open handles still alive; dead entries are dropped on the way.
  std::vector<std::shared_ptr<HandleState>> LiveHandles() {
    std::erase_if(handles, [](const std::weak_ptr<HandleState>& w) { return w.expired(); });
    std::vector<std::shared_ptr<HandleState>> live;
    for (const auto& w : handles)
      if (auto s = w.lock()) live.push_back(std::move(s));
    return live;
  }
};

class VirtualHidBackend::Handle final : public dsp::HidDevice {
 public:
  Handle(std::shared_ptr<Device> device, std::shared_ptr<HandleState> state,
         std::shared_ptr<std::atomic<int>> live)
      : device_(std::move(device)), state_(std::move(state)), live_(std::move(live)) {
    // The counter is shared through a shared_ptr, so a handle that outlives the backend can still
    // decrement it.
    live_->fetch_add(1);
  }
  ~Handle() override { live_->fetch_sub(1); }

  HidReadResult Read(HidReport& report) override {
    std::unique_lock lock(state_->mutex);
    state_->cv.wait(lock, [&] {
      return state_->cancelled || state_->unplugged || state_->failNext || !state_->reports.empty();
    });
    if (state_->cancelled) return HidReadResult::Cancelled;
    if (state_->unplugged) return HidReadResult::Failed;
    if (state_->failNext) {
      state_->failNext = false;
      return HidReadResult::Failed;
    }
    report = state_->reports.front();
    state_->reports.pop_front();
    return HidReadResult::Report;
  }

  // Returns the full report size as written, or 0 once the device or this handle is unplugged.
  // Lock order is device mutex, then state mutex.
  int Write(std::span<const uint8_t> report) override {
    VirtualResponder responder;
    {
      std::lock_guard lock(device_->mutex);
      if (!device_->plugged) return 0;
      {
        std::lock_guard stateLock(state_->mutex);
        if (state_->unplugged) return 0;
      }
      // Every report is logged, even when the device is silent or has no responder.
      device_->written.push_back(dsp::HexBytes(report));
      // The responder is copied so that it can run after the device lock is dropped.
      if (!device_->silent) responder = device_->responder;
    }
    // An empty report has no report id to strip, so it never reaches the responder.
    if (!responder || report.empty()) return static_cast<int>(report.size());
    // Answered outside the device lock: the responder may take its time or inject reports.
    const auto replies = responder(report.subspan(1));
    std::vector<std::shared_ptr<HandleState>> targets;
    {
      std::lock_guard lock(device_->mutex);
      // The handle snapshot is taken after the responder returns, so replies reach every handle
      // open at that moment, not only the writer. After an Unplug the list is empty and the
      // replies are dropped.
      targets = device_->LiveHandles();
    }
    for (const auto& packet : replies) {
      HidReport in{};
      in[0] = kVirtualInputReportId;
      // Longer packets are cut to fit after the report id; shorter ones stay zero-padded from the
      // value-initialised report.
      std::copy_n(packet.begin(), std::min(packet.size(), in.size() - 1), in.begin() + 1);
      for (const auto& t : targets) t->Push(in);
    }
    return static_cast<int>(report.size());
  }

  void CancelRead() override {
    state_->Change([](HandleState& s) { s.cancelled = true; });
  }

 private:
  std::shared_ptr<Device> device_;
  std::shared_ptr<HandleState> state_;
  std::shared_ptr<std::atomic<int>> live_;
};

VirtualHidBackend::VirtualHidBackend() : liveHandles_(std::make_shared<std::atomic<int>>(0)) {}

// Notices stop first. The processors' sinks are then cleared because their lambdas capture this
// backend.
VirtualHidBackend::~VirtualHidBackend() {
  StopNotices();
  std::lock_guard lock(mutex_);
  for (SimProcessor* p : processors_) p->SetNoticeSink({});
}

void VirtualHidBackend::AddProcessor(const HidInterfaceInfo& info, SimProcessor& processor,
                                     bool plugged) {
  AddDevice(
      info,
      [&processor](std::span<const uint8_t> command) { return processor.HandleCommand(command); },
      plugged);
  {
    std::lock_guard lock(mutex_);
    processors_.push_back(&processor);
  }
  // The processor's own packets enter as unsolicited input reports via Inject, so they are lost
  // while the device is unplugged.
  processor.SetNoticeSink([this, path = info.path](const Packet& packet) { Inject(path, packet); });
}

// Linear search; with duplicate paths the first device added wins. The shared_ptr keeps the device
// valid after mutex_ is released.
std::shared_ptr<VirtualHidBackend::Device> VirtualHidBackend::Find(const std::string& path) const {
  std::lock_guard lock(mutex_);
  for (const auto& d : devices_)
    if (d->info.path == path) return d;
  return nullptr;
}

void VirtualHidBackend::Announce(const std::string& path, bool arrived) {
  // sinkMutex_ stays held during the callback, so StopNotices waits for a notice in flight; the
  // sink must not call StartNotices or StopNotices from it.
  std::lock_guard lock(sinkMutex_);
  if (!sink_) return;
  if (arrived)
    sink_->HidArrived(path);
  else
    sink_->HidRemoved(path);
}

void VirtualHidBackend::AddDevice(const HidInterfaceInfo& info, VirtualResponder responder,
                                  bool plugged) {
  auto device = std::make_shared<Device>();
  device->info = info;
  device->responder = std::move(responder);
  {
    std::lock_guard lock(mutex_);
    devices_.push_back(device);
  }
  // The device is listed unplugged first, so the arrival is announced through Plug like any later
  // plug.
  if (plugged) Plug(info.path);
}

void VirtualHidBackend::Plug(const std::string& path) {
  auto device = Find(path);
  if (!device) return;
  {
    std::lock_guard lock(device->mutex);
    // Already plugged is a no-op, so an arrival is never announced twice.
    if (device->plugged) return;
    device->plugged = true;
  }
  Announce(path, true);
}

void VirtualHidBackend::Unplug(const std::string& path) {
  auto device = Find(path);
  if (!device) return;
  std::vector<std::shared_ptr<HandleState>> handles;
  {
    std::lock_guard lock(device->mutex);
    if (!device->plugged) return;
    device->plugged = false;
    handles = device->LiveHandles();
    // The device forgets its old handles, so a later Plug starts with none; they are marked
    // unplugged outside the device lock.
    device->handles.clear();
  }
  for (const auto& h : handles) h->Change([](HandleState& s) { s.unplugged = true; });
  Announce(path, false);
}

void VirtualHidBackend::FailNextRead(const std::string& path) {
  auto device = Find(path);
  if (!device) return;
  std::vector<std::shared_ptr<HandleState>> handles;
  {
    std::lock_guard lock(device->mutex);
    // Only handles open now are affected; handles opened later read normally.
    handles = device->LiveHandles();
  }
  for (const auto& h : handles) h->Change([](HandleState& s) { s.failNext = true; });
}

void VirtualHidBackend::SetDenied(const std::string& path, bool denied) {
  if (auto device = Find(path)) {
    std::lock_guard lock(device->mutex);
    // Checked only by Open, so handles already open keep working.
    device->denied = denied;
  }
}

void VirtualHidBackend::SetSilent(const std::string& path, bool silent) {
  if (auto device = Find(path)) {
    std::lock_guard lock(device->mutex);
    device->silent = silent;
  }
}

void VirtualHidBackend::Inject(const std::string& path, std::span<const uint8_t> packet) {
  auto device = Find(path);
  if (!device) return;
  std::vector<std::shared_ptr<HandleState>> handles;
  {
    std::lock_guard lock(device->mutex);
    // Nothing is queued while unplugged; otherwise every open handle gets a copy.
    if (!device->plugged) return;
    handles = device->LiveHandles();
  }
  HidReport in{};
  in[0] = kVirtualInputReportId;
  std::copy_n(packet.begin(), std::min(packet.size(), in.size() - 1), in.begin() + 1);
  for (const auto& h : handles) h->Push(in);
}

void VirtualHidBackend::SetNoticesFail(bool fail) {
  std::lock_guard lock(mutex_);
  noticesFail_ = fail;
}

std::vector<std::string> VirtualHidBackend::Written(const std::string& path) const {
  auto device = Find(path);
  if (!device) return {};
  std::lock_guard lock(device->mutex);
  return device->written;
}

std::vector<std::string> VirtualHidBackend::OpenedPaths() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

int VirtualHidBackend::OpenHandles() const {
  return liveHandles_->load();
}

std::optional<std::vector<HidInterfaceInfo>> VirtualHidBackend::Enumerate() {
  std::vector<std::shared_ptr<Device>> devices;
  {
    std::lock_guard lock(mutex_);
    // The list is copied so that mutex_ is never held together with a device mutex. The result is
    // never nullopt.
    devices = devices_;
  }
  std::vector<HidInterfaceInfo> out;
  for (const auto& d : devices) {
    std::lock_guard lock(d->mutex);
    if (d->plugged) out.push_back(d->info);
  }
  return out;
}

HidOpenResult VirtualHidBackend::Open(const std::string& path) {
  HidOpenResult result;
  auto device = Find(path);
  // A missing and an unplugged device give the same error; denial is checked only for a plugged
  // device.
  if (!device) {
    result.error = HidOpenError::Other;
    result.message = "No such device";
    return result;
  }
  auto state = std::make_shared<HandleState>();
  {
    std::lock_guard lock(device->mutex);
    if (!device->plugged) {
      result.error = HidOpenError::Other;
      result.message = "No such device";
      return result;
    }
    if (device->denied) {
      result.error = HidOpenError::Permission;
      result.message = "Permission denied";
      return result;
    }
    device->handles.push_back(state);
  }
  {
    std::lock_guard lock(mutex_);
    // Only successful opens are recorded.
    opened_.push_back(path);
  }
  result.device = std::make_unique<Handle>(device, state, liveHandles_);
  return result;
}

bool VirtualHidBackend::StartNotices(HidNoticeSink* sink) {
  {
    std::lock_guard lock(mutex_);
    // On failure the previous sink stays in place; on success any earlier sink is replaced, and
    // devices already present are not announced.
    if (noticesFail_) return false;
  }
  std::lock_guard lock(sinkMutex_);
  sink_ = sink;
  return true;
}

void VirtualHidBackend::StopNotices() {
  std::lock_guard lock(sinkMutex_);
  sink_ = nullptr;
}

}  // namespace dspsim
