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

namespace machine {
// The two sources with a start-up and a maximum volume.
enum class Source { Mic, Music };
// Start-up and maximum volumes run 1..99; a start-up volume of 0 is not used (the processor keeps
// the last volume).
constexpr int kLowestVolume = 1, kHighestVolume = 99;
inline uint8_t StartVolume(const MachineSettingsRecord& r, Source s) {
  return r[s == Source::Mic ? machine_byte::kMicStart : machine_byte::kMusicStart];
}
inline void SetStartVolume(MachineSettingsRecord& r, Source s, uint8_t volume) {
  r[s == Source::Mic ? machine_byte::kMicStart : machine_byte::kMusicStart] = volume;
}
inline uint8_t MaxVolume(const MachineSettingsRecord& r, Source s) {
  return r[s == Source::Mic ? machine_byte::kMicMax : machine_byte::kMusicMax];
}
inline void SetMaxVolume(MachineSettingsRecord& r, Source s, uint8_t volume) {
  r[s == Source::Mic ? machine_byte::kMicMax : machine_byte::kMusicMax] = volume;
}
inline bool PanelLocked(const MachineSettingsRecord& r) {
  return r[machine_byte::kPanelLock] != 0;
}
inline void SetPanelLocked(MachineSettingsRecord& r, bool on) {
  r[machine_byte::kPanelLock] = on ? 1 : 0;
}
// 0: the last used mode; 1..4: M1..M4 (other codes as received).
inline int StartMode(const MachineSettingsRecord& r) {
  return r[machine_byte::kStartMode];
}
inline void SetStartMode(MachineSettingsRecord& r, uint8_t mode) {
  r[machine_byte::kStartMode] = mode;
}

// The settings that share a byte with others, read and written without touching the rest.
inline bool VolumeLocked(const MachineSettingsRecord& r) {
  return (r[machine_byte::kLockFlags] & 0x01) != 0;
}
inline void SetVolumeLocked(MachineSettingsRecord& r, bool on) {
  uint8_t& b = r[machine_byte::kLockFlags];
  b = static_cast<uint8_t>(on ? (b | kLockVolumeBits) : (b & ~kLockVolumeBits));
}
inline bool ModeLocked(const MachineSettingsRecord& r) {
  return (r[machine_byte::kLockFlags] & kLockModeBit) != 0;
}
inline void SetModeLocked(MachineSettingsRecord& r, bool on) {
  uint8_t& b = r[machine_byte::kLockFlags];
  b = static_cast<uint8_t>(on ? (b | kLockModeBit) : (b & ~kLockModeBit));
}
// 0 saved by power, 1 by mode; the processor keeps it three times.
inline int SaveMethod(const MachineSettingsRecord& r) {
  return r[machine_byte::kSaveMethod];
}
inline void SetSaveMethod(MachineSettingsRecord& r, uint8_t method) {
  r[machine_byte::kSaveMethod] = r[machine_byte::kSaveMethod + 1] =
      r[machine_byte::kSaveMethod + 2] = method;
}
// Any bit of the low nibble reads as muted; the switch writes bit 0 and clears the others.
inline bool HdmiMute(const MachineSettingsRecord& r) {
  return (r[machine_byte::kHdmi] & 0x0F) != 0;
}
inline void SetHdmiMute(MachineSettingsRecord& r, bool on) {
  uint8_t& b = r[machine_byte::kHdmi];
  b = static_cast<uint8_t>(on ? (b | 0x01) : (b & 0xF0));
}
// Surround-back routing 0 (to SL/SR), 1 (to SBL/SBR), 2 (both); -1 for a code past "both".
inline int SurroundBackRoute(const MachineSettingsRecord& r) {
  const int v = r[machine_byte::kHdmi] >> 4;
  return v <= 2 ? v : -1;
}
inline void SetSurroundBackRoute(MachineSettingsRecord& r, int route) {
  uint8_t& b = r[machine_byte::kHdmi];
  b = static_cast<uint8_t>((b & 0x0F) | ((route & 0x0F) << 4));
}
}  // namespace machine

// Command 91 with the processor copy's 14 bytes.
void WriteMachineSettings(DspContext& ctx);

}  // namespace dsp
