#include "sim/replay.h"

#include <algorithm>
#include <sstream>

#include "link/frame_assembler.h"
#include "link/recording.h"
#include "protocol/write_path.h"
#include "util/file_io.h"

namespace dspsim {

namespace {

constexpr size_t kMaxRecording = 256u << 20;
// How far ahead a command is looked for: a few interleaved status polls, not a whole session.
constexpr size_t kLookAhead = 64;

// The packet of a recorded frame: code first for a command, report id / prefix first for a reply
// (as the dispatcher sees it). Empty for a damaged frame.
Packet Unwrap(const dsp::RecordedFrame& f) {
  std::span<const uint8_t> b = f.bytes;
  if (f.kind == dsp::LinkKind::Network) {
    if (b.size() < 4 || b[0] != dsp::kFrameStart || b[1] + 2u != b.size()) return {};
    b = b.subspan(2, b.size() - 3);  // prefix + packet
  }
  if (b.size() < 2) return {};
  return Packet(b.begin() + 1, b.end());
}

}  // namespace

std::optional<std::vector<ReplayStep>> LoadReplay(const std::string& path, std::string& reason) {
  std::vector<uint8_t> bytes;
  if (const dsp::FileError e = dsp::ReadFileBytes(path, kMaxRecording, bytes)) {
    reason = e.message;
    return std::nullopt;
  }
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::vector<ReplayStep> steps;
  std::string line;
  while (std::getline(in, line)) {
    const auto frame = dsp::ParseRecordedFrame(line);
    if (!frame) continue;
    Packet p = Unwrap(*frame);
    if (p.empty()) continue;
    if (frame->direction == dsp::FrameDirection::Tx) {
      // A Z-Wave relay (network prefix 80) is not a command.
      if (frame->kind == dsp::LinkKind::Network && frame->bytes[2] == dsp::kNetZWavePrefix)
        continue;
      steps.push_back({std::move(p), {}});
    } else if (!steps.empty()) {
      steps.back().replies.push_back(std::move(p));
    }
  }
  if (steps.empty()) {
    reason = path + ": no recorded command";
    return std::nullopt;
  }
  return steps;
}

Packets Replay::Answer(std::span<const uint8_t> command) {
  if (command.empty()) return {};
  std::lock_guard lock(mutex_);
  const size_t end = std::min(steps_.size(), next_ + kLookAhead);
  const auto find = [&](auto same) -> std::optional<size_t> {
    for (size_t i = next_; i < end; ++i)
      if (same(steps_[i].command)) return i;
    return std::nullopt;
  };
  std::optional<size_t> at = find([&](const Packet& c) {
    // Reports carry zeros after the command: compare what the shorter one holds.
    const size_t n = std::min(c.size(), command.size());
    return std::equal(c.begin(), c.begin() + static_cast<long>(n), command.begin()) &&
           std::all_of(c.begin() + static_cast<long>(n), c.end(),
                       [](uint8_t b) { return b == 0; }) &&
           std::all_of(command.begin() + static_cast<long>(n), command.end(),
                       [](uint8_t b) { return b == 0; });
  });
  if (!at) at = find([&](const Packet& c) { return c[0] == command[0]; });
  if (!at) {
    ++unmatched_;
    return {};
  }
  next_ = *at + 1;
  return steps_[*at].replies;
}

size_t Replay::Remaining() const {
  std::lock_guard lock(mutex_);
  return steps_.size() - next_;
}

size_t Replay::Unmatched() const {
  std::lock_guard lock(mutex_);
  return unmatched_;
}

}  // namespace dspsim
