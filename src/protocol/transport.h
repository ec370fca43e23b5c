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
  // USB: the command bytes, written as one output report; returns the bytes written (0 when
  // refused). Network: the packet with its prefix byte, framed and sent at once under the I/O
  // lock; returns 0.
  virtual int WritePacket(std::span<const uint8_t> bytes) = 0;
};

}  // namespace dsp
