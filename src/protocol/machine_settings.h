// The processor's power-on settings record: the byte meanings the settings window edits, and the
// write of the whole record.
#pragma once

#include <cstdint>

#include "protocol/context.h"

namespace dsp {

namespace machine_byte {
constexpr int kSaveMethod = 0;  // bytes 0..2 hold the same value: 0 by power, 1 by mode
constexpr int kMicStart = 3;    // 0: not used
constexpr int kMusicStart = 4;  // 0: not used
constexpr int kMicMax = 5;
constexpr int kMusicMax = 6;
constexpr int kPanelLock = 7;
constexpr int kLockFlags = 8;   // bits 0, 1, 7: volume locked; bit 4: mode locked
constexpr int kStartMode = 11;  // 0 last used, 1..4 M1..M4
constexpr int kHdmi = 12;       // bit 0 HDMI mute; high nibble: surround-back routing 0..2
}  // namespace machine_byte

constexpr uint8_t kLockVolumeBits = 0x83;
constexpr uint8_t kLockModeBit = 0x10;

// Command 91 with the processor copy's 14 bytes.
void WriteMachineSettings(DspContext& ctx);

}  // namespace dsp
