/*
 * Describes each equalizer bank and moves bands between the model's filter memory, the packed band
 * records and the processor. A band edit goes through SendEqBand, which writes the designed biquad
 * coefficients to the bank's coefficient keys. It then stores the packed record in the model's
 * filter memory and sends it out with WriteMemory. Reset, copy and paste rewrite records and push
 * them again band by band under one EditGesture. The copy slot that paste reads is an atomic code
 * attached to the context, -1 when empty.
 */
#include "eq/eq_banks.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <string>

#include "eq/eq_filter.h"
#include "protocol/write_path.h"

namespace dsp {
namespace {

constexpr std::array<uint16_t, 15> kMicFrequencies = {
    25, 40, 63, 100, 160, 250, 400, 630, 1000, 1600, 2500, 4000, 6300, 10000, 16000};
constexpr std::array<uint16_t, 7> kEffectFrequencies = {50, 100, 200, 400, 800, 1600, 3200};
constexpr std::array<uint16_t, 10> kMusicFrequencies = {31,   62,   125,  250,  500,
                                                        1000, 2000, 4000, 8000, 16000};
constexpr std::array<uint16_t, 13> kChannelFrequencies = {
    31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000, 16000, 16000, 16000};
constexpr std::array<uint16_t, 5> kRecordFrequencies = {50, 100, 200, 400, 800};

// A channel bank hands only its nine ordinary bands to a bank of another kind.
constexpr int kChannelCopySize = 9;

// After the two names, each row gives the band count, the number of records handed to a bank of
// another kind, the coefficient key's group and first index, and the default frequencies. Banks
// sharing a group use separate index ranges, such as 0 and 14 for the two echo banks.
const std::array<EqBankInfo, kBankCount> kBanks = {{
    {"话筒A均衡", "Mic A EQ", 15, 15, 1, 18, kMicFrequencies},
    {"话筒B均衡", "Mic B EQ", 15, 15, 1, 45, kMicFrequencies},
    {"回声A均衡", "Echo A EQ", 7, 7, 2, 0, kEffectFrequencies},
    {"回声B均衡", "Echo B EQ", 7, 7, 2, 14, kEffectFrequencies},
    {"混响A均衡", "Reverb A EQ", 7, 7, 3, 0, kEffectFrequencies},
    {"混响B均衡", "Reverb B EQ", 7, 7, 3, 12, kEffectFrequencies},
    {"音乐均衡", "Music EQ", 10, 10, 4, 0, kMusicFrequencies},
    {"通道1均衡", "CH1 EQ", 13, kChannelCopySize, 5, 0, kChannelFrequencies},
    {"通道2均衡", "CH2 EQ", 13, kChannelCopySize, 6, 0, kChannelFrequencies},
    {"通道3均衡", "CH3 EQ", 13, kChannelCopySize, 7, 0, kChannelFrequencies},
    {"通道4均衡", "CH4 EQ", 13, kChannelCopySize, 8, 0, kChannelFrequencies},
    {"通道5均衡", "CH5 EQ", 13, kChannelCopySize, 9, 0, kChannelFrequencies},
    {"通道6均衡", "CH6 EQ", 13, kChannelCopySize, 10, 0, kChannelFrequencies},
    {"通道7均衡", "CH7 EQ", 13, kChannelCopySize, 11, 0, kChannelFrequencies},
    {"通道8均衡", "CH8 EQ", 13, kChannelCopySize, 12, 0, kChannelFrequencies},
    {"录音均衡", "Record EQ", 5, 5, 13, 0, kRecordFrequencies},
}};
// Returned by BankInfo for codes outside the table: 13 bands with the channel frequencies and a
// copy size of 0.
const EqBankInfo kUnknownBank = {"", "", 13, 0, 0, 0, kChannelFrequencies};

constexpr float kDefaultQ = 1.41f;

uint16_t ClampU16(double v) {
  // Truncates toward zero and saturates at 65535; for example, 1410.7 becomes 1410.
  if (!(v > 0)) return 0;  // also NaN
  return v >= 65535.0 ? 65535 : static_cast<uint16_t>(v);
}

struct EqCopySlotState {
  std::atomic<int> code{-1};
};

// -a1, -a2, b0, b1, b2 of the designed section, as floats, to the band's coefficient key.
void WriteCoefficients(DspContext& ctx, int code, int band, int type, int frequency, float gain,
                       float q) {
  Biquad c = DesignEqSection(type, frequency, gain, q);
  if (!std::isfinite(c.b0) || !std::isfinite(c.b1) || !std::isfinite(c.b2) ||
      !std::isfinite(c.a1) || !std::isfinite(c.a2)) {
    // A degenerate record (frequency 0, Q 0) must not put NaNs into the processor's filter.
    ctx.Debug("SendEqBand: degenerate band, sent flat");
    c = Biquad{};
  }
  const uint32_t words[5] = {
      FloatBits(static_cast<float>(-c.a1)), FloatBits(static_cast<float>(-c.a2)),
      FloatBits(static_cast<float>(c.b0)), FloatBits(static_cast<float>(c.b1)),
      FloatBits(static_cast<float>(c.b2))};
  // The key index is the bank's first index plus the band, so band 3 of a bank whose first index
  // is 45 goes to index 48.
  const EqBankInfo& info = kBanks[code];
  WriteRawWords(ctx, info.group, static_cast<uint8_t>(info.firstIndex + band), words);
}

}  // namespace

const EqBankInfo& BankInfo(int code) {
  return IsEqBankCode(code) ? kBanks[code] : kUnknownBank;
}

uint16_t EqBandOffset(int code, int band) {
  return IsEqBankCode(code) ? BandRecordOffset(code, band)
                            : static_cast<uint16_t>(kBandRecordSize * band);
}

BandRecord EncodeBandRecord(int type, int frequency, float gain, float q) {
  BandRecord r;
  // The gain is offset by 15 dB and stored in tenths with a 0.05 round-up. For example, 2.3 dB
  // gives trunc(173.5) = 173, which decodes back to 2.3. Any gain below about -15.05 dB stores 0.
  r.gainCode = ClampU16(std::trunc((double{gain} + 0.05 + 15.0) * 10.0));
  r.freq = ClampU16(frequency);
  // Single-precision product: 1.41 must give 1410, which double arithmetic would not.
  r.q1000 = ClampU16(std::trunc(q * 1000.0f));
  r.type = static_cast<uint8_t>(type);
  return r;
}

DecodedBand DecodeBandRecord(const BandRecord& r) {
  // Inverse of EncodeBandRecord: gain code 173 becomes 2.3 dB, and q1000 of 1410 becomes Q 1.41.
  return {r.type, r.freq, static_cast<float>(r.gainCode / 10.0 - 15.0),
          static_cast<float>(r.q1000 / 1000.0)};
}

DecodedBand ReadEqBand(const DspContext& ctx, int code, int band) {
  const FilterMemory fm = ctx.model.Filter();
  const uint16_t at = EqBandOffset(code, band);
  // A record that would run past kBandRecordsEnd is not read; the result is instead the decoding
  // of a default-constructed record.
  if (at + kBandRecordSize > kBandRecordsEnd) return DecodeBandRecord(BandRecord{});
  return DecodeBandRecord(LoadBandRecord(&fm[at]));
}

bool SendEqBand(DspContext& ctx, int code, int band, int type, int frequency, float gain, float q) {
  // The band limit here is kBankRecords for the code, not the bank's band count.
  if (!IsEqBankCode(code) || band < 0 || band >= kBankRecords[code]) {
    ctx.Debug("SendEqBand: bank " + std::to_string(code) + " band " + std::to_string(band) +
              " out of range");
    return false;
  }
  // The coefficients go out first. The record is then stored in the model's filter memory and sent
  // with WriteMemory at the same offset.
  WriteCoefficients(ctx, code, band, type, frequency, gain, q);

  uint8_t record[kBandRecordSize];
  StoreBandRecord(record, EncodeBandRecord(type, frequency, gain, q));
  const uint16_t at = BandRecordOffset(code, band);
  ctx.model.WriteFilter(at, record);
  WriteMemory(ctx, at, kBandRecordSize, record);
  return true;
}

std::optional<std::pair<int, int>> CoefficientBand(ParamKey key) {
  for (int code = 0; code < kBankCount; ++code) {
    const EqBankInfo& info = kBanks[code];
    const int band = key.index - info.firstIndex;
    // Inverse of the key mapping in WriteCoefficients: the first bank in code order whose group
    // and index range match wins.
    if (key.group == info.group && band >= 0 && band < kBankRecords[code])
      return std::pair{code, band};
  }
  return std::nullopt;
}

void SendBandCoefficients(DspContext& ctx, int code, int band, const BandRecord& record) {
  // Rebuilds the coefficients from a record without writing the record itself. A bad code or band
  // is ignored, with no debug message.
  if (!IsEqBankCode(code) || band < 0 || band >= kBankRecords[code]) return;
  const DecodedBand b = DecodeBandRecord(record);
  WriteCoefficients(ctx, code, band, b.type, b.frequency, b.gain, b.q);
}

void ResetEqBank(DspContext& ctx, int code) {
  if (!IsEqBankCode(code)) {
    ctx.Debug("ResetEqBank: bank " + std::to_string(code) + " out of range");
    return;
  }
  const EqBankInfo& info = kBanks[code];
  // The gesture is held across the whole loop, so every band write happens under one EditGesture.
  const EditGesture gesture(ctx.history);
  for (int n = 0; n < info.bandCount; ++n)
    SendEqBand(ctx, code, n, kEqPeaking, info.defaultFrequencies[n], 0.0f, kDefaultQ);
}

void ResetChannelBankLowPass(DspContext& ctx, int code) {
  if (!IsChannelBank(code)) {
    ctx.Debug("ResetChannelBankLowPass: bank " + std::to_string(code) + " is not a channel bank");
    return;
  }
  static constexpr std::array<uint16_t, kChannelBankBands> kFrequencies = {
      31, 62, 250, 500, 1000, 2000, 4000, 8000, 16000, 100, 100, 100, 100};
  static constexpr std::array<uint8_t, kChannelBankBands> kTypes = {1, 1, 1,  1,  1, 1, 1,
                                                                    1, 1, 18, 20, 1, 1};
  const EditGesture gesture(ctx.history);
  for (int n = 0; n < kChannelBankBands; ++n)
    SendEqBand(ctx, code, n, kTypes[n], kFrequencies[n], 0.0f, kDefaultQ);
}

void ResendEqBank(DspContext& ctx, int code) {
  if (!IsEqBankCode(code)) {
    ctx.Debug("ZN_CopyEQ src over range");
    return;
  }
  const EditGesture gesture(ctx.history);
  for (int n = 0; n < kBanks[code].bandCount; ++n) {
    // Reads each stored record and sends it again, so the processor's coefficients and memory
    // match the filter memory.
    const DecodedBand b = ReadEqBand(ctx, code, n);
    SendEqBand(ctx, code, n, b.type, b.frequency, b.gain, b.q);
  }
}

int EqCopyCount(int source, int destination) {
  if (!IsEqBankCode(source) || !IsEqBankCode(destination)) return 0;
  if (IsChannelBank(source) && IsChannelBank(destination)) return kChannelBankBands;
  // Copying a mic bank to the music bank moves min(15, 10) = 10 records. A channel bank copied to
  // any other kind gives at most 9, so its crossover band and sections stay behind.
  return std::min(kBanks[source].copySize, kBanks[destination].copySize);
}

int CopyEqBank(DspContext& ctx, int source, int destination) {
  if (!IsEqBankCode(source)) {
    ctx.Debug("ZN_CopyEQ src over range");
    return 0;
  }
  if (!IsEqBankCode(destination)) {
    ctx.Debug("ZN_CopyEQ dst over range");
    return 0;
  }
  const int count = EqCopyCount(source, destination);
  const EditGesture gesture(ctx.history);
  const FilterMemory fm = ctx.model.Filter();
  const uint16_t from = BandRecordOffset(source, 0);
  // The raw records are copied within the filter memory first. ResendEqBank then pushes every band
  // of the destination, not only the copied ones.
  ctx.model.WriteFilter(BandRecordOffset(destination, 0),
                        std::span(&fm[from], static_cast<size_t>(count) * kBandRecordSize));
  ResendEqBank(ctx, destination);
  return 1;
}

void SetEqCopySlot(DspContext& ctx, int code) {
  ctx.Attached<EqCopySlotState>().code = code;
}

int EqCopySlot(DspContext& ctx) {
  return ctx.Attached<EqCopySlotState>().code;
}

bool PasteEqBank(DspContext& ctx, int destination) {
  const int source = EqCopySlot(ctx);
  // -1 means nothing has been copied. Otherwise the result is true only when CopyEqBank returned
  // 1.
  if (source == -1) return false;
  return CopyEqBank(ctx, source, destination) == 1;
}

}  // namespace dsp
