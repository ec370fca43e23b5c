#include <gtest/gtest.h>

#include "protocol/machine_settings.h"

namespace dsp {
namespace {

// The shared bytes: each switch changes only its own bits.
TEST(MachineSettingsRecord, SharedBytesKeepTheOtherBits) {
  MachineSettingsRecord r{};
  r[machine_byte::kLockFlags] = 0x6C;  // bits no switch owns
  machine::SetVolumeLocked(r, true);
  EXPECT_EQ(r[8], 0xEF);
  EXPECT_TRUE(machine::VolumeLocked(r));
  machine::SetModeLocked(r, false);
  EXPECT_EQ(r[8], 0xEF & ~0x10);
  machine::SetVolumeLocked(r, false);
  EXPECT_EQ(r[8], 0x6C);
  EXPECT_FALSE(machine::ModeLocked(r));

  machine::SetSaveMethod(r, 1);
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(r[1], 1);
  EXPECT_EQ(r[2], 1);

  r[machine_byte::kHdmi] = 0x16;  // route 1, a stray mute bit
  EXPECT_TRUE(machine::HdmiMute(r));
  machine::SetHdmiMute(r, false);
  EXPECT_EQ(r[12], 0x10);
  machine::SetHdmiMute(r, true);
  EXPECT_EQ(r[12], 0x11);
  machine::SetSurroundBackRoute(r, 2);
  EXPECT_EQ(r[12], 0x21);
  EXPECT_EQ(machine::SurroundBackRoute(r), 2);
  r[12] = 0x30;  // past "both": no route
  EXPECT_EQ(machine::SurroundBackRoute(r), -1);
}

}  // namespace
}  // namespace dsp
