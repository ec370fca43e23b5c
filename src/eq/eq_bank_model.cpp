/*
 * Holds the band records of one bank and applies the rules for type, gain, Q and frequency, the
 * crossover wiring and the curve computation; nothing reaches the processor until SendBand. A
 * crossover band owns three section bands. ComputeBandCurve copies its frequency to them,
 * ApplyCrossoverTypes sets their types, and SendBand, BandAreaCurve and ClassifyBand follow the
 * same section indices. Curves are computed only after SetPlotWidth has given a positive width,
 * and a band of type kEqOff keeps whatever curve it last had.
 */
#include "eq/eq_bank_model.h"

#include <algorithm>
#include <cmath>

#include "eq/eq_banks.h"

namespace dsp {
namespace {

// kEqOff is included so that an off band keeps a stored gain through SetBandGain.
bool KeepsGain(int type) {
  return type == kEqPeaking || type == kEqLowShelf || type == kEqHighShelf || type == kEqOff;
}

}  // namespace

EqBankModel::EqBankModel() {
  ResetBands();
}

void EqBankModel::ResetBands() {
  for (int i = 0; i < kMaxBandsPerBank; ++i) {
    bands_[i] = EqBand{};
    // SendBand sends b.index as the band number, so this must stay equal to the array position.
    bands_[i].index = i;
  }
  selected_ = -1;
}

void EqBankModel::SetupBank(int code) {
  bankCode_ = code;
  const EqBankInfo& info = BankInfo(code);
  bandCount_ = info.bandCount;
  ResetBands();
  for (int n = 0; n < bandCount_; ++n) {
    EqBand& b = bands_[n];
    b.type = kEqPeaking;
    b.q = kPeakingQ;
    b.gain = 0;
    b.frequency = info.defaultFrequencies[n];
  }
  if (IsChannelBank(code)) {
    EqBand& x = bands_[kCrossoverBand];
    x.sectionCount = kCrossoverSections;
    for (int s = 0; s < kCrossoverSections; ++s) x.sections[s] = kCrossoverBand + 1 + s;
  }
  ComputeAllCurves();
}

void EqBankModel::SetupSevenBands() {
  static constexpr float kFrequencies[7] = {31, 62, 125, 250, 500, 1000, 2000};
  ResetBands();
  bandCount_ = 7;
  for (int n = 0; n < bandCount_; ++n) {
    bands_[n].type = kEqPeaking;
    bands_[n].q = kPeakingQ;
    bands_[n].frequency = kFrequencies[n];
  }
  ComputeAllCurves();
}

int EqBankModel::PickableBandCount() const {
  return IsChannelBank(bankCode_) ? std::min(bandCount_, kCrossoverBand + 1) : bandCount_;
}

void EqBankModel::SetPlotWidth(double width) {
  const double w = width > 0 ? width : 0;
  // A negative width counts as 0, and an unchanged width skips the recompute.
  if (w == plotWidth_) return;
  plotWidth_ = w;
  ComputeAllCurves();
}

void EqBankModel::PlaceHandles(const PlotRect& plot) {
  for (int n = 0; n < bandCount_; ++n) {
    EqBand& b = bands_[n];
    b.handleX = static_cast<float>(FrequencyToX(plot, b.frequency) - plot.left);
    b.handleY = static_cast<float>(GainToY(plot, b.gain) - plot.top);
  }
}

int EqBankModel::PickBand(double x, double y, double radius, bool onlyActive) const {
  for (int n = 0; n < PickableBandCount(); ++n) {
    const EqBand& b = bands_[n];
    if (onlyActive && b.type == kEqOff) continue;
    // Returns on the first hit in index order. HoverBand instead keeps scanning, so there the last
    // overlapping handle wins and sections outside the pick range count too.
    if (std::fabs(b.handleX - x) < radius && std::fabs(b.handleY - y) < radius) return n;
  }
  return -1;
}

int EqBankModel::HoverBand(double x, double y, double radius) const {
  int hover = -1;
  for (int n = 0; n < bandCount_; ++n) {
    const EqBand& b = bands_[n];
    if (b.type != kEqOff && std::fabs(b.handleX - x) < radius && std::fabs(b.handleY - y) < radius)
      hover = n;
  }
  return hover;
}

void EqBankModel::SetBandType(int band, int type) {
  if (!Valid(band)) return;
  // The type is stored before SetBandQ so the new type's Q ceiling applies. Types other than
  // kEqPeaking and kEqLowPass..kEqHighShelf keep their current gain and Q.
  bands_[band].type = type;
  if (type == kEqPeaking) {
    SetBandQ(band, kPeakingQ);
  } else if (type >= kEqLowPass && type <= kEqHighShelf) {
    SetBandGain(band, 0.0f);
    SetBandQ(band, kPassQ);
  }
  ComputeBandCurve(band);
}

void EqBankModel::SetBandGain(int band, float gain) {
  if (!Valid(band)) return;
  EqBand& b = bands_[band];
  // A gain on a type that doesn't keep one, or a NaN gain, becomes 0 dB.
  if (!KeepsGain(b.type) || std::isnan(gain)) gain = 0.0f;
  b.gain = std::clamp(gain, kMinGain, kMaxGain);
  ComputeBandCurve(band);
}

void EqBankModel::SetBandQ(int band, float q) {
  if (!Valid(band) || !(std::fabs(q) >= 1e-7f)) return;  // also drops NaN
  EqBand& b = bands_[band];
  // A negative Q passes the zero test and is clamped up to kMinQ; for example, -3 becomes 0.1.
  b.q = std::clamp(q, kMinQ, b.type == kEqPeaking ? kMaxPeakingQ : kMaxOtherQ);
  ComputeBandCurve(band);
}

void EqBankModel::SetBandFrequency(int band, float frequency) {
  if (!Valid(band) || std::isnan(frequency)) return;
  EqBand& b = bands_[band];
  b.frequency = std::clamp(frequency, b.minFrequency, b.maxFrequency);
  ComputeBandCurve(band);
}

void EqBankModel::SetCrossoverType(int band, int pick) {
  if (!Valid(band)) return;
  CrossoverTypes types;
  if (!CrossoverPickTypes(pick, types)) return;
  EqBand& b = bands_[band];
  if (b.sectionCount != kCrossoverSections) {
    // For a band that is not a crossover band, the pick number itself becomes the band's type.
    SetBandType(band, pick);
    return;
  }
  ApplyCrossoverTypes(band, types);
}

void EqBankModel::ApplyCrossoverSlope(int band, int code) {
  if (!Valid(band)) return;
  EqBand& b = bands_[band];
  if (b.sectionCount != kCrossoverSections) return;
  // The low bit of the current type picks the family: an even type such as 18 gives low-pass, an
  // odd one such as 19 gives high-pass.
  const bool highPass = (b.type & 1) != 0;  // a fresh band (type 1) gives the high-pass family
  const CrossoverTypes types = CrossoverSlopeTypes(code, highPass);
  ApplyCrossoverTypes(band, types);
}

void EqBankModel::ApplyCrossoverTypes(int band, const CrossoverTypes& types) {
  EqBand& b = bands_[band];
  // The gain is zeroed before SetBandType because types other than peaking and
  // kEqLowPass..kEqHighShelf leave the gain as it is.
  b.gain = 0;
  SetBandType(band, types[0]);
  for (int s = 0; s < kCrossoverSections; ++s) {
    const int section = b.sections[s];
    if (!Valid(section)) continue;
    // Sections are meant to be flat or unit-level; a gain left over from a loaded record would
    // shift the whole crossover.
    bands_[section].gain = 0;
    SetBandType(section, types[1 + s]);
  }
  // A single recompute after all types are set copies the crossover frequency to the sections and
  // refreshes their curves.
  ComputeBandCurve(band);
}

int EqBankModel::ClassifyBand(int band, int& kind) const {
  if (!Valid(band)) return 0;
  const EqBand& b = bands_[band];
  // A band without sections is classified as if its three sections were kEqPeaking. An invalid
  // band returns 0 without touching kind.
  int t[kCrossoverSections] = {kEqPeaking, kEqPeaking, kEqPeaking};
  for (int s = 0; s < kCrossoverSections && b.sectionCount == kCrossoverSections; ++s)
    if (Valid(b.sections[s])) t[s] = bands_[b.sections[s]].type;
  return ClassifyCrossover(b.type, t[0], t[1], t[2], kind);
}

void EqBankModel::ComputeBandCurve(int band) {
  if (!Valid(band)) return;
  EqBand& b = bands_[band];
  if (b.type == kEqOff) return;
  // Sections follow the crossover band's frequency even while no plot exists, so what is sent
  // never depends on whether a panel was open.
  if (b.sectionCount == kCrossoverSections)
    for (int s = 0; s < kCrossoverSections; ++s)
      if (Valid(b.sections[s]) && b.sections[s] != band)
        bands_[b.sections[s]].frequency = b.frequency;
  if (plotWidth_ <= 0) return;
  // A section index equal to the band itself is skipped, so a band never recomputes itself as its
  // own section.
  if (b.sectionCount == kCrossoverSections)
    for (int s = 0; s < kCrossoverSections; ++s)
      if (Valid(b.sections[s]) && b.sections[s] != band)
        ComputeSingleBandCurve(bands_[b.sections[s]], Grid(), plotWidth_);
  ComputeSingleBandCurve(b, Grid(), plotWidth_);
}

void EqBankModel::ComputeAllCurves() {
  for (int n = 0; n < bandCount_; ++n) ComputeBandCurve(n);
}

EqCurve EqBankModel::SumBankCurve() const {
  EqCurve sum{};
  for (int n = 0; n < bandCount_; ++n) {
    const EqBand& b = bands_[n];
    if (b.type == kEqOff) continue;
    // Every band below bandCount_ is added in, sections included, so a crossover band's sections
    // count in the sum directly.
    for (int i = 0; i < kCurvePoints; ++i) sum[i] += b.curve[i];
  }
  return sum;
}

EqCurve EqBankModel::BandAreaCurve(int band) const {
  if (!Valid(band)) return EqCurve{};
  const EqBand& b = bands_[band];
  EqCurve area = b.curve;
  if (b.sectionCount != kCrossoverSections) return area;
  for (int s = 0; s < kCrossoverSections; ++s) {
    if (!Valid(b.sections[s])) continue;
    const EqBand& section = bands_[b.sections[s]];
    if (section.type == kEqOff) continue;
    for (int i = 0; i < kCurvePoints; ++i) area[i] += section.curve[i];
  }
  return area;
}

void EqBankModel::LoadFromFilterMemory(const DspContext& ctx) {
  if (!IsEqBankCode(bankCode_)) return;
  for (int n = 0; n < bandCount_; ++n) {
    const DecodedBand d = ReadEqBand(ctx, bankCode_, n);
    EqBand& b = bands_[n];
    // Decoded values are taken as they are, without the Set* clamps. ComputeAllCurves then
    // overwrites each section's frequency with that of its crossover band.
    b.type = d.type;
    b.frequency = static_cast<float>(d.frequency);
    b.gain = d.gain;
    b.q = d.q;
  }
  ComputeAllCurves();
}

void EqBankModel::SendBand(DspContext& ctx, int band, int code) const {
  if (!Valid(band)) return;
  if (code < 0) code = bankCode_;
  const auto send = [&](const EqBand& b) {
    // The frequency is truncated to whole hertz, so 99.9 Hz goes out as 99.
    SendEqBand(ctx, code, b.index, b.type, static_cast<int>(std::trunc(b.frequency)), b.gain, b.q);
  };
  const EqBand& b = bands_[band];
  send(b);
  if (b.sectionCount != kCrossoverSections) return;
  for (int s = 0; s < kCrossoverSections; ++s)
    if (Valid(b.sections[s])) send(bands_[b.sections[s]]);
}

}  // namespace dsp
