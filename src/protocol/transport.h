// The seam between the write path and a concrete link (network socket or USB HID device).
#pragma once

#include <cstdint>
#include <span>

namespace dsp {

enum class LinkKind : int { Usb = 0, Network = 1 };

class LinkTransport {
 public:
  virtual ~LinkTransport() = default;
  virtual LinkKind Kind() const = 0;
  virtual bool IsOpen() const = 0;
  // False while the link is open but can no longer carry writes (a USB reader that failed):
  // such writes are refused at once instead of waiting for a reply that will never come.
  virtual bool AcceptsWrites() const { return IsOpen(); }
  // USB: the command bytes, written as one output report; returns the bytes written (0 when
  // refused). Network: the packet with its prefix byte, framed and sent at once under the I/O
  // lock; returns 0.
  virtual int WritePacket(std::span<const uint8_t> bytes) = 0;
  // Lets a writer that waits for the processor's answer to its last packet go on at once.
  virtual void StopWaitingForReply() {}
};

}  // namespace dsp
