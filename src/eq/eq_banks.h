// The sixteen equalizer banks of the processor and how their bands reach it: the bank table,
// the 7-byte band record, and the writes of one band or a whole bank.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "protocol/context.h"
#include "protocol/filter_memory.h"

namespace dsp {

// One row of the bank table. Where a bank's records start and how many it holds (including the
// extra records other operations keep there) is filter_memory.h's kBankStart / kBankRecords.
struct EqBankInfo {
  std::string_view titleZh;
  std::string_view titleEn;
  int bandCount;       // bands a panel shows, the reset and the resend walk
  int copySize;        // records one bank hands to or takes from a non-channel bank
  uint8_t group;       // coefficient key of band 0 ...
  uint8_t firstIndex;  // ... band n uses firstIndex + n
  std::span<const uint16_t> defaultFrequencies;  // bandCount entries
};

constexpr int kMicBankA = 0, kMicBankB = 1, kMusicBank = 6, kFirstChannelBank = 7,
              kLastChannelBank = 14, kRecordBank = 15;
// The send equalizers of the two microphone channels (0 = A, 1 = B): echo and reverb.
constexpr int kEchoBankA = 2, kEchoBankB = 3, kReverbBankA = 4, kReverbBankB = 5;
constexpr int EchoBank(int micChannel) {
  return micChannel == 0 ? kEchoBankA : kEchoBankB;
}
constexpr int ReverbBank(int micChannel) {
  return micChannel == 0 ? kReverbBankA : kReverbBankB;
}
constexpr int kCrossoverBand = 9;  // band 9 of a channel bank; bands 10..12 are its sections
constexpr int kChannelBankBands = 13;

constexpr bool IsEqBankCode(int code) {
  return code >= 0 && code < kBankCount;
}
constexpr bool IsChannelBank(int code) {
  return code >= kFirstChannelBank && code <= kLastChannelBank;
}

// The row of a bank code; codes outside 0..15 get a channel-like row (13 bands, channel
// frequencies) that the panels use, but no bank operation writes with it.
const EqBankInfo& BankInfo(int code);
// FilterMemory offset of a band record; codes outside the table map to 0 + 7 * band.
uint16_t EqBandOffset(int code, int band);

// Band record codec.
BandRecord EncodeBandRecord(int type, int frequency, float gain, float q);
struct DecodedBand {
  int type;
  int frequency;
  float gain;
  float q;
};
DecodedBand DecodeBandRecord(const BandRecord& r);
DecodedBand ReadEqBand(const DspContext& ctx, int code, int band);

// Designs the band, writes its coefficients (-a1, -a2, b0, b1, b2 as floats) to the bank's key,
// stores the record in the filter memory and writes it to the processor's. A bank code outside
// 0..15 or a band past the bank's records is refused (false, debug line): it would overwrite
// another bank.
bool SendEqBand(DspContext& ctx, int code, int band, int type, int frequency, float gain, float q);

// The bank and band whose coefficients a key carries; none for any other key.
std::optional<std::pair<int, int>> CoefficientBand(ParamKey key);
// Writes the coefficients of a stored band record: what SendEqBand writes for its decoded values.
void SendBandCoefficients(DspContext& ctx, int code, int band, const BandRecord& record);

// Every default band of the bank, in band order.
void ResetEqBank(DspContext& ctx, int code);
// A channel bank (7..14) reset for a low-frequency output: nine flat bands and a 24 dB/octave
// Butterworth low-pass at 100 Hz on the crossover band.
void ResetChannelBankLowPass(DspContext& ctx, int code);
// Sends every band of the bank again from the filter memory.
void ResendEqBank(DspContext& ctx, int code);
// Copies the records source holds for destination and resends destination. 1 on success,
// 0 on a range error.
int CopyEqBank(DspContext& ctx, int source, int destination);
int EqCopyCount(int source, int destination);

// The one copy slot all pages share; -1 while nothing was copied.
void SetEqCopySlot(DspContext& ctx, int code);
int EqCopySlot(DspContext& ctx);
// Pastes the slot onto destination; false when nothing was copied or the copy was refused.
bool PasteEqBank(DspContext& ctx, int destination);

}  // namespace dsp
