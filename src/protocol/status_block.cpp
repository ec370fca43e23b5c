/*
 * Turns bytes of the processor status block into format names and converter chip codes.
 */
#include "protocol/status_block.h"

namespace dsp::status {

const char* InputFormatName(int format) {
  static constexpr const char* kFormats[] = {"STEREO",   "AC3",    "DTS",    "DTS-CD",      "E-AC3",
                                             "DOLBY-HD", "DTS-HR", "DTS-HD", "LPCM MultiCh"};
  // Nine names cover formats 0..8. Anything else, including the 9..15 a nibble can hold, gives
  // null.
  if (format < 0 || format > 8) return nullptr;
  return kFormats[format];
}

std::array<int, kHardwareCodes> HardwareCodes(const StatusBlock& s) {
  // Where the processor reports each chip among the further state bytes.
  static constexpr int kFrom[kHardwareCodes] = {16, 22, 20, 19, 18, 17};
  std::array<int, kHardwareCodes> codes{};
  // codes[i] is status byte kFrom[i], so the MIC chip's code comes from byte 16.
  for (int i = 0; i < kHardwareCodes; ++i)
    codes[static_cast<size_t>(i)] = s[static_cast<size_t>(kFrom[i])];
  return codes;
}

}  // namespace dsp::status
