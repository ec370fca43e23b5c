#include "link/frame_assembler.h"

#include <algorithm>
#include <cstring>

namespace dsp {
namespace {

bool StartsWith(std::span<const uint8_t> bytes, std::string_view text) {
  return bytes.size() >= text.size() && std::memcmp(bytes.data(), text.data(), text.size()) == 0;
}

}  // namespace

uint8_t FrameCheck(std::span<const uint8_t> lengthAndPacket) {
  uint8_t check = 0xFF;
  for (uint8_t b : lengthAndPacket) check ^= b;
  return check;
}

std::vector<uint8_t> FramePacket(std::span<const uint8_t> packet) {
  if (packet.size() > kMaxFramedPacket) return {};
  std::vector<uint8_t> frame(packet.size() + 3);
  frame[0] = kFrameStart;
  frame[1] = static_cast<uint8_t>(packet.size() + 1);
  std::copy(packet.begin(), packet.end(), frame.begin() + 2);
  frame.back() = FrameCheck(std::span(frame).subspan(1, packet.size() + 1));
  return frame;
}

FrameAssembler::Chunk FrameAssembler::Feed(std::span<const uint8_t> chunk, FrameSink& sink) {
  Chunk first = Chunk::Data;
  for (size_t at = 0; at < chunk.size() || at == 0; at += kReceiveChunk) {
    const Chunk c = FeedOne(chunk.subspan(at, std::min(kReceiveChunk, chunk.size() - at)), sink);
    if (at == 0) first = c;
    if (chunk.empty()) break;
  }
  return first;
}

FrameAssembler::Chunk FrameAssembler::FeedOne(std::span<const uint8_t> chunk, FrameSink& sink) {
  // Out-of-frame messages are recognised only at the start of a chunk.
  size_t skip = 0;
  if (chunk.size() >= kHeartbeat.size() && chunk[0] == '$') {
    if (StartsWith(chunk, kHeartbeat)) {
      sink.Heartbeat();
      if (chunk.size() == kHeartbeat.size()) return Chunk::HeartbeatOnly;
      skip = kHeartbeat.size();
    }
  } else if (chunk.size() >= kHostBusy.size() && chunk[0] == 'I' && StartsWith(chunk, kHostBusy)) {
    sink.HostBusy();
    return Chunk::HostBusy;
  }
  // The chunk goes in pieces of at most the free space, and the frames completed by one piece
  // leave the buffer before the next goes in: how TCP cut the stream must never cost a frame.
  std::span<const uint8_t> rest = chunk.subspan(skip);
  while (!rest.empty()) {
    if (fill_ == buffer_.size()) {
      // A whole buffer without one complete frame: give it up and go on with what follows.
      fill_ = 0;
      inFrame_ = false;
    }
    const size_t piece = std::min(buffer_.size() - fill_, rest.size());
    std::copy_n(rest.begin(), piece, buffer_.begin() + static_cast<std::ptrdiff_t>(fill_));
    fill_ += piece;
    rest = rest.subspan(piece);
    Process(sink);
  }
  return Chunk::Data;
}

void FrameAssembler::Consume(size_t n) {
  std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(n),
            buffer_.begin() + static_cast<std::ptrdiff_t>(fill_), buffer_.begin());
  fill_ -= n;
}

void FrameAssembler::Process(FrameSink& sink) {
  bool several = false;
  for (;;) {
    if (!inFrame_) {
      // Between frames only a frame start or a heartbeat can follow. Anything else (a stray
      // byte, a torn message) is skipped up to the next frame start, so one bad byte cannot
      // hold back every later reply until the buffer overflows.
      while (fill_ > 0 && buffer_[0] != kFrameStart) {
        const std::span<const uint8_t> rest(buffer_.data(), fill_);
        if (StartsWith(rest, kHeartbeat)) {
          sink.Heartbeat();
          Consume(kHeartbeat.size());
          continue;
        }
        if (fill_ < kHeartbeat.size() && std::equal(rest.begin(), rest.end(), kHeartbeat.begin()))
          return;  // maybe the start of a heartbeat: wait for the rest
        const auto next = std::find(rest.begin() + 1, rest.end(), kFrameStart);
        Consume(static_cast<size_t>(next - rest.begin()));
      }
      if (fill_ == 0) break;
      inFrame_ = true;
    }
    if (fill_ < 2) break;
    const size_t length = buffer_[1];
    if (fill_ < length + 2) break;
    const std::span<const uint8_t> covered(buffer_.data() + 1, length);
    if (length >= 1 && FrameCheck(covered) == buffer_[length + 1]) {
      sink.Frame(std::span(buffer_.data() + 2, length - 1));
    } else {
      sink.BadCheck();
    }
    inFrame_ = false;
    if (fill_ == length + 2) {
      fill_ = 0;
      break;
    }
    Consume(length + 2);
    several = true;
  }
  if (several) sink.SeveralFrames();
}

void FrameAssembler::Reset() {
  fill_ = 0;
  inFrame_ = false;
}

}  // namespace dsp
