// A processor that answers from a recording: each command a client sends is answered with the
// replies that followed the same command in the recording, in the recorded order. For
// reproducing a field report against the console.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/processor.h"

namespace dspsim {

struct ReplayStep {
  Packet command;   // code first, without transport prefix or report id
  Packets replies;  // code + arguments, as the processor sends them
};

// The steps of a recording file (USB or TCP lines alike); nothing with the reason when the file
// cannot be read or holds no frame. Replies recorded before the first command are dropped.
std::optional<std::vector<ReplayStep>> LoadReplay(const std::string& path, std::string& reason);

class Replay {
 public:
  explicit Replay(std::vector<ReplayStep> steps) : steps_(std::move(steps)) {}
  // The replies to one command: the next recorded step with this command, or failing that the
  // next with the same command code, looked for a short way ahead; the steps passed over are
  // dropped. A command the recording does not have there gets no reply.
  Packets Answer(std::span<const uint8_t> command);
  size_t Remaining() const;
  size_t Unmatched() const;  // commands that found no step

 private:
  mutable std::mutex mutex_;  // guards next_ and unmatched_
  const std::vector<ReplayStep> steps_;
  size_t next_ = 0;
  size_t unmatched_ = 0;
};

}  // namespace dspsim
