// Recorded frames told in words: the command or reply, the parameter and value of a parameter
// write, the block of an image transfer, the processor's refusals.
#pragma once

#include <string>

#include "link/recording.h"

namespace dsp {

struct FrameMeaning {
  std::string text;       // e.g. "set mic.master.volume (1.14) = 50"
  std::string parameter;  // the parameter's name for a parameter write, else empty
};

FrameMeaning DescribeFrame(const RecordedFrame& frame);

// "0.012345 TX TCP " followed by the meaning.
std::string TraceLine(const RecordedFrame& frame, const FrameMeaning& meaning);

}  // namespace dsp
