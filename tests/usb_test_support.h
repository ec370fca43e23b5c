// A bench for the USB link tests: virtual HID interfaces (a keyboard, an inactive interface with
// the processor's ids, the processor itself) and a context whose debug lines can be awaited.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "link/usb_transport.h"
#include "protocol/context.h"
#include "sim/virtual_hid.h"

namespace dsp::test {

using dspsim::kVirtualInputReportId;
using dspsim::VirtualHidBackend;
using dspsim::VirtualResponder;

inline const std::string kKeyboardPath = "/dev/hidraw0";
inline const std::string kInactivePath = "/dev/hidraw1";
inline const std::string kProcessorPath = "/dev/hidraw2";

inline HidInterfaceInfo Keyboard() {
  return {kKeyboardPath, 0x046d, 0xc31c, true};
}
inline HidInterfaceInfo Processor(const std::string& path = kProcessorPath, bool active = true) {
  return {path, kProcessorVendorId, kProcessorProductId, active};
}

// Answers every command with a one-byte reply carrying the command's code, as the processor
// acknowledges writes.
inline VirtualResponder EchoCode() {
  return [](std::span<const uint8_t> command) {
    return std::vector<std::vector<uint8_t>>{{command[0]}};
  };
}

// Debug lines that tests can wait for (the reader thread writes them).
class DebugLog {
 public:
  void Attach(DspContext& ctx) {
    ctx.SetDebugSink([this](std::string_view s) {
      {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(s);
      }
      cv_.notify_all();
    });
  }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  int Count(const std::string& line) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
  }
  int CountPrefix(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) {
      return l.rfind(prefix, 0) == 0;
    }));
  }
  // Waits (bounded, so a fault fails instead of hanging) until line has appeared n times.
  bool WaitFor(const std::string& line, int n = 1) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(10),
                        [&] { return std::count(lines_.begin(), lines_.end(), line) >= n; });
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;  // guards lines_
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

// Records every input report handed up by the reader and releases the next acknowledged command,
// as the reply dispatcher does.
class ReportLog {
 public:
  ReplyHandler Handler() {
    return [this](DspContext& ctx, std::span<const uint8_t> report) {
      {
        std::lock_guard lock(mutex_);
        reports_.emplace_back(report.begin(), report.end());
      }
      cv_.notify_all();
      ctx.replyEvent.Set();
    };
  }
  // Waits (bounded) until n reports have come in, then returns them all.
  std::vector<std::vector<uint8_t>> WaitReports(size_t n) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return reports_.size() >= n; });
    return reports_;
  }

 private:
  mutable std::mutex mutex_;  // guards reports_
  std::condition_variable cv_;
  std::vector<std::vector<uint8_t>> reports_;
};

// Only releases the next acknowledged command, as the dispatcher does for every reply.
inline ReplyHandler ReleasingHandler() {
  return [](DspContext& ctx, std::span<const uint8_t>) { ctx.replyEvent.Set(); };
}

// Arrival and removal notices as they came, "arrived PATH" / "removed PATH".
class NoticeLog final : public HidNoticeSink {
 public:
  void HidArrived(const std::string& path) override { Add("arrived " + path); }
  void HidRemoved(const std::string& path) override { Add("removed " + path); }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  void Add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  mutable std::mutex mutex_;  // guards lines_
  std::vector<std::string> lines_;
};

inline const std::string kReaderStart = "start thread: ReadUsbThreadProc \n";
inline const std::string kReaderEnd = "End thread: ReadUsbThreadProc \n";
inline const std::string kReadError = "Read Usb Error will return !\n";
inline const std::string kRefusedWrite = "g_bReadThreadEnd == TRUE ,WriteUsbData return \n";
inline const std::string kReplyTimeout = "WaitForSingleObject Time Out \r\n ";
inline const std::string kJoinTimeout = "wait read thread exited time out !\n";

// Short reply waits; closing keeps its full wait for the reader, which a cancelled read always
// ends well within, so a "wait read thread exited time out" line means a reader that hangs, not a
// busy machine.
inline LinkTiming FastTiming() {
  LinkTiming timing = LinkTiming{}.Scaled(0.01);
  timing.usbReaderJoin = LinkTiming{}.usbReaderJoin;
  return timing;
}

// "00 " n times, as the report dumps pad.
inline std::string ZerosHex(int n) {
  std::string zeros;
  for (int i = 0; i < n; ++i) zeros += "00 ";
  return zeros;
}

// The hex of a whole output report: id 0x02, the command, zeros to 61 bytes.
inline std::string ReportHex(const std::string& commandHex) {
  std::string hex = "02 " + commandHex;
  const size_t bytes = (hex.size() + 1) / 3;
  for (size_t i = bytes; i < kHidReportSize; ++i) hex += " 00";
  return hex;
}

}  // namespace dsp::test
