// The processor plugged in by USB: a vendor HID device exchanging 61-byte reports. One object
// per connection attempt; the reader thread hands every input report to the reply handler.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "link/hid_backend.h"
#include "protocol/context.h"
#include "protocol/transport.h"

namespace dsp {

constexpr uint8_t kUsbOutputReportId = 0x02;
constexpr size_t kUsbMaxCommand = kHidReportSize - 1;

// Called on the reader thread with each whole input report (report id first).
using ReplyHandler = std::function<void(DspContext&, std::span<const uint8_t>)>;

// Why the last UsbConnect failed, beyond "no processor present".
struct UsbConnectProblem {
  bool noticesUnavailable = false;  // arrival and removal could not be watched
  std::string deniedPath;           // the processor's node that this user may not open
  std::string deniedReason;
};

class UsbTransport final : public LinkTransport {
 public:
  // notices, when given, is registered for arrival and removal at every connection attempt.
  UsbTransport(DspContext& ctx, HidBackend& backend, ReplyHandler onReply,
               HidNoticeSink* notices = nullptr);
  ~UsbTransport() override;  // closes without notice
  UsbTransport(const UsbTransport&) = delete;
  UsbTransport& operator=(const UsbTransport&) = delete;

  // Opens the first active interface of the processor and starts the reader. False when already
  // open or nothing could be opened.
  bool UsbConnect();
  // With notify the processor is told first (command 8A, acknowledged), so it leaves before the
  // device closes. Sending the notice goes through the write path when this transport is the
  // context's active one.
  void UsbClose(bool notify);
  // The device went away: close without telling it.
  void UsbRemoved() { UsbClose(false); }
  // The command as one output report (id 0x02, the command, zeros). Returns the bytes written:
  // 61, or 0 when refused. The caller has already waited for the reply of an acknowledged one.
  int UsbWrite(std::span<const uint8_t> command);

  bool ReaderEnded() const { return readerEnded_.load(); }
  std::string DevicePath() const;
  UsbConnectProblem LastProblem() const;

  LinkKind Kind() const override { return LinkKind::Usb; }
  bool IsOpen() const override { return connected_.load(); }
  bool AcceptsWrites() const override { return connected_.load() && !readerEnded_.load(); }
  int WritePacket(std::span<const uint8_t> bytes) override { return UsbWrite(bytes); }

 private:
  bool FindAndOpen();
  void ReaderLoop(HidDevice* device);

  DspContext& ctx_;
  HidBackend& backend_;
  ReplyHandler onReply_;
  HidNoticeSink* notices_;

  std::mutex lifecycleMutex_;  // serialises UsbConnect and UsbClose (device_ creation, reader_)
  std::thread reader_;
  std::atomic<bool> connected_{false};
  std::atomic<bool> readerEnded_{false};

  // The I/O lock: serialises report writes, the read/write hex dumps, and the device's closing.
  mutable std::mutex ioMutex_;
  std::unique_ptr<HidDevice> device_;  // written under both locks; read under either
  std::string path_;                   // guarded by ioMutex_
  UsbConnectProblem problem_;          // guarded by ioMutex_

  std::mutex exitMutex_;  // guards readerExited_ (the reader-exit event)
  std::condition_variable exitCv_;
  bool readerExited_ = false;
};

}  // namespace dsp
