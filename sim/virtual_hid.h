// Virtual USB processors for tests and tools: HID interfaces that live in the process, answer
// output reports through a responder (normally a simulated processor), and can be plugged,
// unplugged, denied or made to fail a read. Other devices with other ids sit beside them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/hid_backend.h"
#include "sim/processor.h"

namespace dspsim {

using dsp::HidInterfaceInfo;
using dsp::HidNoticeSink;
using dsp::HidOpenResult;

constexpr uint8_t kVirtualInputReportId = 0x01;

// Answers one command with reply packets (reply code then arguments). The device cannot know
// where a command ends inside its report, so it is handed the 60 bytes after the report id.
using VirtualResponder =
    std::function<std::vector<std::vector<uint8_t>>(std::span<const uint8_t> command)>;

class VirtualHidBackend final : public dsp::HidBackend {
 public:
  VirtualHidBackend();
  ~VirtualHidBackend() override;

  // Lists a device (plugged unless told otherwise). A plugged device that arrives while notices
  // are on is announced.
  void AddDevice(const HidInterfaceInfo& info, VirtualResponder responder = {},
                 bool plugged = true);
  // A device wired to a simulated processor: its commands go to the processor, its replies and
  // notices come back as input reports. The processor must outlive the backend or be detached
  // by the backend's destruction, which takes its notice sink back.
  void AddProcessor(const HidInterfaceInfo& info, SimProcessor& processor, bool plugged = true);
  void Plug(const std::string& path);
  // Every open handle of the device fails its reads and writes from now on; removal announced.
  void Unplug(const std::string& path);
  // The next read of each open handle of the device fails (the device stays listed).
  void FailNextRead(const std::string& path);
  // Open reports a permission problem while set.
  void SetDenied(const std::string& path, bool denied);
  // The device takes commands but answers none of them.
  void SetSilent(const std::string& path, bool silent);
  // An input report the device sends on its own (a reply packet without being asked).
  void Inject(const std::string& path, std::span<const uint8_t> packet);
  // StartNotices fails while set.
  void SetNoticesFail(bool fail);

  // Commands written to the device so far, each as hex of the whole 61-byte report.
  std::vector<std::string> Written(const std::string& path) const;
  std::vector<std::string> OpenedPaths() const;  // every successful Open, in order
  int OpenHandles() const;                       // handles not yet destroyed

  std::optional<std::vector<HidInterfaceInfo>> Enumerate() override;
  HidOpenResult Open(const std::string& path) override;
  bool StartNotices(HidNoticeSink* sink) override;
  void StopNotices() override;

  struct Device;
  class Handle;

 private:
  std::shared_ptr<Device> Find(const std::string& path) const;
  void Announce(const std::string& path, bool arrived);

  mutable std::mutex mutex_;  // guards devices_, opened_, noticesFail_, processors_
  std::vector<SimProcessor*> processors_;
  std::vector<std::shared_ptr<Device>> devices_;
  std::vector<std::string> opened_;
  bool noticesFail_ = false;

  std::mutex sinkMutex_;  // guards sink_; held while a notice is delivered
  HidNoticeSink* sink_ = nullptr;

  std::shared_ptr<std::atomic<int>> liveHandles_;
};

}  // namespace dspsim
