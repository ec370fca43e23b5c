/*
 * Checks where each MachineSettingsRecord setter writes. Switches that share a byte must change
 * only their own bits, and a setting with a byte of its own must write that byte and no other.
 */
#include <gtest/gtest.h>

#include "protocol/machine_settings.h"

namespace dsp {
namespace {

// The shared bytes: each switch changes only its own bits.
TEST(MachineSettingsRecord, SharedBytesKeepTheOtherBits) {
  MachineSettingsRecord r{};
  r[machine_byte::kLockFlags] = 0x6C;  // bits no switch owns
  // Starting from 0x6C, locking the volume gives 0xEF and unlocking restores 0x6C, so the volume
  // lock owns exactly the bits 0x83. Bit 0x10 stays clear throughout, so ModeLocked reads false.
  machine::SetVolumeLocked(r, true);
  EXPECT_EQ(r[8], 0xEF);
  EXPECT_TRUE(machine::VolumeLocked(r));
  machine::SetModeLocked(r, false);
  EXPECT_EQ(r[8], 0xEF & ~0x10);
  machine::SetVolumeLocked(r, false);
  EXPECT_EQ(r[8], 0x6C);
  EXPECT_FALSE(machine::ModeLocked(r));

  // A single save-method value lands in bytes 0, 1 and 2 alike.
  machine::SetSaveMethod(r, 1);
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(r[1], 1);
  EXPECT_EQ(r[2], 1);

  r[machine_byte::kHdmi] = 0x16;  // route 1, a stray mute bit
  EXPECT_TRUE(machine::HdmiMute(r));
  // Clearing mute takes 0x16 to 0x10: the low bits drop and the route nibble stays. Setting mute
  // writes 0x01. The route then goes into the high nibble, giving 0x21, and a high nibble of 3
  // reads as -1.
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

// The settings with a byte of their own land at their place in the record, nowhere else.
TEST(MachineSettingsRecord, OwnBytes) {
  using machine::Source;
  struct Case {
    void (*set)(MachineSettingsRecord&, uint8_t);
    int (*get)(const MachineSettingsRecord&);
    uint8_t value;
    size_t byte;
  } cases[] = {
      {[](MachineSettingsRecord& r, uint8_t v) { machine::SetStartVolume(r, Source::Mic, v); },
       [](const MachineSettingsRecord& r) { return int(machine::StartVolume(r, Source::Mic)); }, 42,
       3},
      {[](MachineSettingsRecord& r, uint8_t v) { machine::SetStartVolume(r, Source::Music, v); },
       [](const MachineSettingsRecord& r) { return int(machine::StartVolume(r, Source::Music)); },
       17, 4},
      {[](MachineSettingsRecord& r, uint8_t v) { machine::SetMaxVolume(r, Source::Mic, v); },
       [](const MachineSettingsRecord& r) { return int(machine::MaxVolume(r, Source::Mic)); }, 99,
       5},
      {[](MachineSettingsRecord& r, uint8_t v) { machine::SetMaxVolume(r, Source::Music, v); },
       [](const MachineSettingsRecord& r) { return int(machine::MaxVolume(r, Source::Music)); }, 80,
       6},
      {[](MachineSettingsRecord& r, uint8_t v) { machine::SetPanelLocked(r, v != 0); },
       [](const MachineSettingsRecord& r) { return int(machine::PanelLocked(r)); }, 1, 7},
      {[](MachineSettingsRecord& r, uint8_t v) { machine::SetStartMode(r, v); },
       [](const MachineSettingsRecord& r) { return machine::StartMode(r); }, 4, 11},
  };
  // Each case starts from an all-zero record. Comparing it with a zero record that holds only the
  // value at its byte shows that no other byte was touched.
  for (const Case& c : cases) {
    MachineSettingsRecord r{};
    c.set(r, c.value);
    MachineSettingsRecord want{};
    want[c.byte] = c.value;
    EXPECT_EQ(r, want) << "byte " << c.byte;
    EXPECT_EQ(c.get(r), c.value) << "byte " << c.byte;
  }
}

}  // namespace
}  // namespace dsp
