// The seam between the USB transport and the platform's HID access: enumerate interfaces, open
// one, read and write 61-byte reports, and hear about arrivals and removals. The real backend is
// hidapi + udev; tests and tools plug in a virtual one.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dsp {

constexpr size_t kHidReportSize = 61;
using HidReport = std::array<uint8_t, kHidReportSize>;

constexpr uint16_t kProcessorVendorId = 0x2010;
constexpr uint16_t kProcessorProductId = 0x1031;

struct HidInterfaceInfo {
  std::string path;
  uint16_t vendor = 0;
  uint16_t product = 0;
  bool active = true;  // an interface that is listed but not usable right now is skipped
};

enum class HidReadResult {
  Report,     // one input report was read
  Failed,     // the device failed (typically: unplugged)
  Cancelled,  // CancelRead() was called
};

// One open interface. Read is called by one reader thread while any thread may Write; CancelRead
// may be called from any thread and makes a blocked Read return promptly, so closing never hangs.
class HidDevice {
 public:
  virtual ~HidDevice() = default;
  virtual HidReadResult Read(HidReport& report) = 0;
  // Returns the number of bytes written; 0 on failure.
  virtual int Write(std::span<const uint8_t> report) = 0;
  virtual void CancelRead() = 0;
};

enum class HidOpenError { None, Permission, Other };

struct HidOpenResult {
  std::unique_ptr<HidDevice> device;
  HidOpenError error = HidOpenError::None;
  std::string message;  // the platform's reason, for diagnostics
};

// Arrival and removal notices, delivered on the backend's own thread. Implementations hand them
// over to whichever thread owns the link.
class HidNoticeSink {
 public:
  virtual ~HidNoticeSink() = default;
  virtual void HidArrived(const std::string& path) = 0;
  virtual void HidRemoved(const std::string& path) = 0;
};

// A sink made of one function: arrived true for an arrival, false for a removal.
class FunctionNoticeSink final : public HidNoticeSink {
 public:
  explicit FunctionNoticeSink(std::function<void(bool arrived, const std::string& path)> f)
      : f_(std::move(f)) {}
  void HidArrived(const std::string& path) override { f_(true, path); }
  void HidRemoved(const std::string& path) override { f_(false, path); }

 private:
  std::function<void(bool, const std::string&)> f_;
};

class HidBackend {
 public:
  virtual ~HidBackend() = default;
  // The present interfaces in a stable order; nullopt when the list cannot be made.
  virtual std::optional<std::vector<HidInterfaceInfo>> Enumerate() = 0;
  virtual HidOpenResult Open(const std::string& path) = 0;
  // Starts delivering notices to sink (replacing any earlier sink); false when the platform
  // cannot deliver them. Calling it again while watching only swaps the sink.
  virtual bool StartNotices(HidNoticeSink* sink) = 0;
  // Stops delivery; after it returns no notice is in flight.
  virtual void StopNotices() = 0;
};

// Case-insensitive path comparison, as removal notices are matched against the open device.
bool SameDevicePath(const std::string& a, const std::string& b);

}  // namespace dsp
