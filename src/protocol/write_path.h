// Every write towards the processor: parameter writes, raw record writes, filter-memory writes,
// short commands, and the single exit to the transports.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "protocol/context.h"

namespace dsp {

// Acknowledged waits for the previous command's reply; Plain does not. Urgent does not wait
// either and, on the network, goes before everything queued: a command that has to stop what
// the processor is doing cannot wait for the answer of the command it stops.
enum class SendMode { Acknowledged, Plain, Urgent };
// Whether a queued network write may replace a waiting write of the same key. A sequence whose
// every step the processor must see (the maximum-bass ramp) asks for Never.
enum class Coalescing { Allowed, Never };

namespace cmd {
constexpr uint8_t kSelectSlot = 0x03, kStoreSlot = 0x04, kLoadSlot = 0x05, kFactorySlot = 0x06;
constexpr uint8_t kAskMode = 0x07, kParamWrite = 0x09, kAskStatus = 0x0E, kZWave = 0x12;
constexpr uint8_t kImageRead = 0x30, kImageWrite = 0x31, kImageWriteEnd = 0x32;
constexpr uint8_t kLearnKey = 0x60, kStopLearning = 0x61, kAskLearnedKeys = 0x62;
constexpr uint8_t kWriteLearnedKeys = 0x63, kReset = 0x68;
constexpr uint8_t kAskDspDate = 0x7E, kAskVersion = 0x7F, kAskModel = 0x80, kAskMcuDate = 0x81;
constexpr uint8_t kMemoryWrite = 0x85, kGoodbye = 0x8A;
constexpr uint8_t kWriteMachineSettings = 0x91, kAskMachineSettings = 0x92;
}  // namespace cmd

constexpr uint8_t kNetCommandPrefix = 0x81;
constexpr uint8_t kNetZWavePrefix = 0x80;

// Store a value in the model and the image and send it. Integers for kinds 1, 3 and 5, floats for
// kinds 2 and 4; a value of the other type is converted. Keys without a row, and kind-0 keys,
// are ignored.
void SetParameter(DspContext& ctx, int group, int index, int32_t value);
void SetParameter(DspContext& ctx, int group, int index, double value);
inline void SetParameter(DspContext& ctx, ParamKey key, int32_t value) {
  SetParameter(ctx, key.group, key.index, value);
}
// Without this a float passed with a key would silently become an integer.
inline void SetParameter(DspContext& ctx, ParamKey key, double value) {
  SetParameter(ctx, key.group, key.index, value);
}

// Store count raw big-endian values in the key's record (when it has one) and send them.
void WriteRawParameter(DspContext& ctx, uint8_t group, uint8_t index, const uint8_t* values,
                       int count, Coalescing coalescing = Coalescing::Allowed);
void WriteRawWords(DspContext& ctx, uint8_t group, uint8_t index, std::span<const uint32_t> words,
                   Coalescing coalescing = Coalescing::Allowed);
inline void WriteRawWords(DspContext& ctx, ParamKey key, std::span<const uint32_t> words,
                          Coalescing coalescing = Coalescing::Allowed) {
  WriteRawWords(ctx, key.group, key.index, words, coalescing);
}

// The music pitch (-5..+5, clamped): the model value, and one raw word 00 00 00 (pitch + 5).
void WritePitch(DspContext& ctx, int pitch);

// Command 85: write bytes of the processor's filter memory.
void WriteMemory(DspContext& ctx, uint16_t address, uint8_t length, const uint8_t* bytes);

// A short command given as byte values; the list ends at the first -1 (the first value is always
// taken). Sent Acknowledged.
void SendCommand(DspContext& ctx, std::initializer_list<int> bytes);

// Command 0E: ask for the status block (levels, input format, pitch); the reply fills it.
void AskStatus(DspContext& ctx);

// Command 68 AA: the processor resets itself; the user restarts it by hand afterwards.
void SendMachineReset(DspContext& ctx);

// The single exit to the transports. Returns the USB byte count, 0 for the network.
int SendPacket(DspContext& ctx, std::span<const uint8_t> command, SendMode mode,
               Coalescing coalescing = Coalescing::Allowed);

// Z-Wave serial bytes for the processor's Z-Wave controller (sent Plain).
void SendZWave(DspContext& ctx, std::span<const uint8_t> bytes);

}  // namespace dsp
