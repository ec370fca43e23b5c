// Applies every packet the processor sends: answers to our commands and the notices it sends on
// its own. Runs on the reader thread of the active transport.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "protocol/context.h"

namespace dsp {

namespace reply {
constexpr uint8_t kError = 0x0A, kStatus = 0x0E, kParamWritten = 0x09, kZWave = 0x12;
constexpr uint8_t kMode = 0x07, kSlotLoaded = 0x05, kFactoryRecalled = 0x06;
constexpr uint8_t kVersion = 0x7F, kModelName = 0x80, kMcuDate = 0x81, kDspDate = 0x7E;
constexpr uint8_t kFilterBlock = 0x86, kImageBlock = 0x30, kImageWritten = 0x31,
                  kImageWriteEnded = 0x32;
constexpr uint8_t kLearnedKey = 0x60, kLearnedKeys = 0x62, kMachineSettings = 0x92;
}  // namespace reply

constexpr uint8_t kZWaveAck = 0x06;
// A text field of the identity is never taken from more than this many packet bytes.
constexpr size_t kMaxIdentityText = 58;

// packet: byte 0 is the report id (USB) or the processor's prefix byte (network) and is not
// examined; byte 1 is the reply code. length is the number of bytes the packet really holds:
// nothing is ever read past it, so short or truncated replies only store what they carry.
void DispatchReply(DspContext& ctx, const uint8_t* packet, size_t length);
inline void DispatchReply(DspContext& ctx, std::span<const uint8_t> packet) {
  DispatchReply(ctx, packet.data(), packet.size());
}

// The input format names of status byte 7 (low four bits); empty past the table.
std::string_view InputFormatName(int code);

}  // namespace dsp
