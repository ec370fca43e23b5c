// The one place where a link's traffic can be watched: each transport hands every frame it sends
// and every frame it receives to the recorders of its context, on the thread that moved it.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>

#include "protocol/transport.h"

namespace dsp {

enum class FrameDirection { Tx, Rx };

class LinkRecorder {
 public:
  virtual ~LinkRecorder() = default;
  // Called under the context's recorder lock, so calls never overlap and arrive in the order the
  // frames moved. Must not call back into the context's recorder functions.
  virtual void Record(std::chrono::steady_clock::time_point at, FrameDirection direction,
                      LinkKind kind, std::span<const uint8_t> bytes) = 0;
};

}  // namespace dsp
