/*
 * Checks the status block readers on hand-built blocks: byte 7 gives the input format, whose name
 * is null for some codes, and the pitch; Meter reads a byte per meter and HardwareCodes gathers
 * six bytes in a fixed order.
 */
#include "protocol/status_block.h"

#include <gtest/gtest.h>

#include <string>

namespace dsp {
namespace {

TEST(StatusBlock, FormatPitchMetersAndChips) {
  const struct {
    uint8_t byte7;
    const char* format;  // null: no name
    int pitch;
  } cases[] = {{0x54, "E-AC3", 0},
               {0x50, "STEREO", 0},
               {0xA8, "LPCM MultiCh", 5},
               {0x09, nullptr, -5},
               {0x2F, nullptr, -3}};
  // Pitch is the high four bits of byte 7 minus 5: 0xA8 gives 10 - 5 = 5, 0x09 gives -5, 0x2F
  // gives -3; the low four bits pick the format, and 9 and F have no name.
  for (const auto& c : cases) {
    StatusBlock s{};
    s[7] = c.byte7;
    const char* name = status::InputFormatName(status::InputFormat(s));
    EXPECT_EQ(name ? std::string(name) : "-", c.format ? std::string(c.format) : "-")
        << int(c.byte7);
    EXPECT_EQ(status::Pitch(s), c.pitch) << int(c.byte7);
  }
  StatusBlock s{};
  // Each byte is 0xA0 plus its index, so every result names the byte it came from.
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint8_t>(0xA0 + i);
  for (int m = 0; m < status::kMeters; ++m) EXPECT_EQ(status::Meter(s, m), 0xA0 + m);
  // MIC, Music, CH12, CH34, CH56, CH78 from bytes 16, 22, 20, 19, 18, 17.
  EXPECT_EQ(status::HardwareCodes(s), (std::array<int, 6>{0xB0, 0xB6, 0xB4, 0xB3, 0xB2, 0xB1}));
}

}  // namespace
}  // namespace dsp
