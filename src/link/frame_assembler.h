// The network byte stream, both ways: framing a packet, and turning received chunks back into
// packets. Pure code without a socket, so the receive rules can be tested and fuzzed directly.
//
// Frame: 0x55, L = packet length + 1, the packet, check byte = 0xFF XOR (L and the packet bytes).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace dsp {

constexpr uint8_t kFrameStart = 0x55;
constexpr size_t kMaxFramedPacket = 254;  // L is one byte
constexpr size_t kReceiveChunk = 260;     // one recv call, and the reassembly buffer
constexpr std::string_view kHeartbeat = "$HB$";
constexpr std::string_view kHostBusy = "ISCONNECTED";

uint8_t FrameCheck(std::span<const uint8_t> lengthAndPacket);
// The frame for a packet; empty when the packet is too long to frame.
std::vector<uint8_t> FramePacket(std::span<const uint8_t> packet);

// What the reassembly reports. Implemented by the receive thread (and the simulator's server).
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void Heartbeat() = 0;                             // answer "$HB$" at once
  virtual void HostBusy() = 0;                              // "ISCONNECTED"
  virtual void Frame(std::span<const uint8_t> packet) = 0;  // a frame with a good check byte
  virtual void BadCheck() = 0;                              // a frame dropped for its check byte
  virtual void SeveralFrames() = 0;                         // one buffer held more than one frame
};

class FrameAssembler {
 public:
  enum class Chunk { Data, HeartbeatOnly, HostBusy };

  // One received chunk. Chunks longer than a recv call can deliver are fed in recv-sized pieces.
  // Returns what the first piece was.
  Chunk Feed(std::span<const uint8_t> chunk, FrameSink& sink);
  void Reset();
  size_t Buffered() const { return fill_; }
  bool InFrame() const { return inFrame_; }

 private:
  Chunk FeedOne(std::span<const uint8_t> chunk, FrameSink& sink);
  void Process(FrameSink& sink);
  void Consume(size_t n);

  std::array<uint8_t, kReceiveChunk> buffer_{};
  size_t fill_ = 0;
  bool inFrame_ = false;
};

}  // namespace dsp
