/*
 * Fits the filters of a parsed room-correction file to the ordinary bands of one equalizer bank.
 * FitFilterFile takes the lines in file order and screens each one. Shape then picks the band type
 * and the unrounded gain and Q, and Round brings them to the band record's steps; every step notes
 * on the line's FitLine what it read or changed. Bands fill until ImportableBandCount runs out,
 * and the rest become flat defaults. Deviation then compares the fitted bank with FileFilterBiquad
 * of every enabled file line, and SendBankBands writes the bands from band 0 on.
 */
#include "eq/filter_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "eq/eq_banks.h"

namespace dsp {
namespace {

constexpr double kButterworthQ = 0.70710678118654752;
// What a pass filter without a width becomes on a band: the Q the band editor shows for it.
constexpr double kDefaultPassQ = 0.707;
constexpr double kDefaultShelfSlope = 0.9;
// Band record limits: whole hertz from 20 to 20000, gain in tenths within ±15 dB, and Q in
// thousandths from 0.1 to 30 for peaking and to 2 for every other type.
constexpr double kMinFrequency = 20, kMaxFrequency = 20000;
constexpr double kMaxGain = 15;
constexpr int kMinQ1000 = 100, kMaxPeakingQ1000 = 30000, kMaxOtherQ1000 = 2000;

// The tolerance is relative, so float noise is not reported as a rounding: 1000.0000000001 against
// 1000 does not differ.
bool Differs(double a, double b) {
  return std::fabs(a - b) > 1e-9 * std::max(1.0, std::fabs(a));
}

// First-order shelf through the bilinear transform, half its gain (in dB) at f.
Biquad FirstOrderShelf(bool high, double f, double gainDb) {
  // k is the prewarped corner and r = 10^(gain/40). For the low shelf the gain is r² at z = 1 and
  // 1 at z = -1; the high shelf swaps the two ends.
  const double k = std::tan(M_PI * f / kEqSampleRate);
  const double r = std::sqrt(std::pow(10.0, gainDb / 20.0));
  double b0, b1, a0, a1;
  if (high) {
    b0 = r + k, b1 = k - r, a0 = 1 / r + k, a1 = k - 1 / r;
  } else {
    b0 = 1 + k * r, b1 = k * r - 1, a0 = 1 + k / r, a1 = k / r - 1;
  }
  return {b0 / a0, b1 / a0, 0, a1 / a0, 0};
}

Biquad RbjNotchOrBandPass(bool notch, double f, double q) {
  const double w0 = 2 * M_PI * f / kEqSampleRate;
  const double alpha = std::sin(w0) / (2 * q);
  const double a0 = 1 + alpha, cs = std::cos(w0);
  if (notch) return {1 / a0, -2 * cs / a0, 1 / a0, -2 * cs / a0, (1 - alpha) / a0};
  return {alpha / a0, 0, -alpha / a0, -2 * cs / a0, (1 - alpha) / a0};
}

std::optional<double> GivenWidth(const FileFilter& f) {
  if (f.q) return *f.q;
  if (f.bandwidthOctaves) return BandwidthQ(*f.bandwidthOctaves);
  return std::nullopt;
}

// Q of a shelf line as the file means it; nullopt for a first-order shelf.
std::optional<double> ShelfQ(const FileFilter& f, double gain) {
  // Order of choice: the file's width, then a slope as S = dB/12, then S = 0.9. Only a fixed 6 dB
  // shelf without a width gives nullopt.
  if (auto w = GivenWidth(f)) return w;
  switch (f.slopeKind) {
    case ShelfSlope::PerOctave:
      return ShelfSlopeQ(gain, f.slopeDb / 12.0);
    case ShelfSlope::Fixed:
      if (f.slopeDb == 6) return std::nullopt;
      return ShelfSlopeQ(gain, f.slopeDb / 12.0);
    case ShelfSlope::None:
      break;
  }
  return ShelfSlopeQ(gain, kDefaultShelfSlope);
}

// Rejects the NaN that ShelfSlopeQ and BandwidthQ return for impossible input, as well as
// infinities and any Q ≤ 0.
bool Usable(double q) {
  return std::isfinite(q) && q > 0;
}

void Skip(FitLine& l, SkipReason reason, std::string detail = {}) {
  l.outcome = FitOutcome::Skipped;
  l.reason = reason;
  l.detail = std::move(detail);
}

// Type and unrounded Q, gain of a usable filter line; false (with the reason set) otherwise.
bool Shape(const FileFilter& f, FitLine& l, int& type, double& gain, double& q) {
  gain = f.gain.value_or(0.0);
  switch (f.kind) {
    case FileFilterKind::Peaking: {
      type = kEqPeaking;
      const auto w = GivenWidth(f);
      // A peaking band has no default width: without a usable Q or bandwidth the line is skipped.
      if (!w || !Usable(*w)) return Skip(l, SkipReason::BadWidth), false;
      q = *w;
      if (!f.q) l.changes.push_back({FitNote::QFromBandwidth, *f.bandwidthOctaves, q});
      return true;
    }
    case FileFilterKind::LowPass:
    case FileFilterKind::HighPass: {
      type = f.kind == FileFilterKind::LowPass ? kEqLowPass : kEqHighPass;
      const auto w = GivenWidth(f);
      // The default is noted as QDefaultPass, which IsChange does not count; a dropped gain below
      // does count.
      q = w.value_or(kDefaultPassQ);
      if (!Usable(q)) return Skip(l, SkipReason::BadWidth), false;
      if (!w)
        l.changes.push_back({FitNote::QDefaultPass, 0, q});
      else if (!f.q)
        l.changes.push_back({FitNote::QFromBandwidth, *f.bandwidthOctaves, q});
      if (gain != 0) l.changes.push_back({FitNote::GainIgnored, gain, 0});
      gain = 0;
      return true;
    }
    case FileFilterKind::LowShelf:
    case FileFilterKind::HighShelf: {
      type = f.kind == FileFilterKind::LowShelf ? kEqLowShelf : kEqHighShelf;
      const auto given = GivenWidth(f);
      if (given) {
        q = *given;
        if (!f.q) l.changes.push_back({FitNote::QFromBandwidth, *f.bandwidthOctaves, q});
      } else if (f.slopeKind == ShelfSlope::Fixed) {
        // The processor's shelves are second order: a 6 dB shelf becomes the one of half the
        // steepest slope, which meets it at the corner and at both ends.
        q = ShelfSlopeQ(gain, f.slopeDb == 6 ? 0.5 : f.slopeDb / 12.0);
        l.changes.push_back({FitNote::FixedSlopeShelf, f.slopeDb, q});
      } else if (f.slopeKind == ShelfSlope::PerOctave) {
        q = ShelfSlopeQ(gain, f.slopeDb / 12.0);
        l.changes.push_back({FitNote::QFromSlope, f.slopeDb, q});
      } else {
        q = ShelfSlopeQ(gain, kDefaultShelfSlope);
        l.changes.push_back({FitNote::QDefaultShelf, kDefaultShelfSlope, q});
      }
      // A width from the file may be unusable, and ShelfSlopeQ gives NaN for steep slopes with
      // large gains. With S = 2 at 24 dB its sum is about -0.12, so the line is skipped as
      // BadWidth.
      if (!Usable(q)) return Skip(l, SkipReason::BadWidth), false;
      return true;
    }
    case FileFilterKind::Notch:
      return Skip(l, SkipReason::Notch), false;
    case FileFilterKind::AllPass:
      return Skip(l, SkipReason::AllPass), false;
    case FileFilterKind::BandPass:
      return Skip(l, SkipReason::BandPass), false;
    case FileFilterKind::LinkwitzTransform:
      return Skip(l, SkipReason::LinkwitzTransform), false;
    case FileFilterKind::LowPassFirstOrder:
    case FileFilterKind::HighPassFirstOrder:
      return Skip(l, SkipReason::FirstOrder), false;
    case FileFilterKind::None:
      return Skip(l, SkipReason::EmptySlot), false;
    case FileFilterKind::Unknown:
      return Skip(l, SkipReason::UnknownType), false;
  }
  return false;
}

// Brings the values to what a band record holds, noting each change.
FittedBand Round(FitLine& l, int type, double frequency, double gain, double q) {
  FittedBand b;
  b.type = type;
  // The frequency is rounded first and then clamped, and a clamp is reported instead of the
  // rounding: 22000.4 Hz becomes 20000 and is noted as limited, while 99.6 Hz becomes 100 and is
  // noted as rounded.
  const double whole = std::round(frequency);
  const double f = std::clamp(whole, kMinFrequency, kMaxFrequency);
  if (f != whole)
    l.changes.push_back({FitNote::FrequencyLimited, frequency, f});
  else if (Differs(frequency, whole))
    l.changes.push_back({FitNote::FrequencyRounded, frequency, f});
  b.frequency = static_cast<int>(f);

  if (type == kEqPeaking || type == kEqLowShelf || type == kEqHighShelf) {
    const double tenth = std::round(gain * 10) / 10;
    const double g = std::clamp(tenth, -kMaxGain, kMaxGain);
    if (g != tenth)
      l.changes.push_back({FitNote::GainLimited, gain, g});
    else if (Differs(gain, tenth))
      l.changes.push_back({FitNote::GainRounded, gain, g});
    b.gain = static_cast<float>(g);
  }

  const int maxQ = type == kEqPeaking ? kMaxPeakingQ1000 : kMaxOtherQ1000;
  // Capping at 1e6 keeps the product in int range before the cast. Q 0.70710678 gives 707, noted
  // as rounded to 0.707; a peaking Q of 40 gives 40000, limited to 30.
  const double thousandths = std::round(std::min(q, 1e6) * 1000);
  const int q1000 = static_cast<int>(
      std::clamp(thousandths, static_cast<double>(kMinQ1000), static_cast<double>(maxQ)));
  if (q1000 != thousandths)
    l.changes.push_back({FitNote::QLimited, q, q1000 / 1000.0});
  else if (Differs(q, q1000 / 1000.0))
    l.changes.push_back({FitNote::QRounded, q, q1000 / 1000.0});
  b.q = RecordQ(q1000);
  return b;
}

void Deviation(const FilterFile& file, FitResult& r) {
  // The file side holds every enabled line that FileFilterBiquad can evaluate, including types the
  // fit skips and lines with no room, so whatever the bank could not take shows up as deviation.
  std::vector<MagnitudeTerms> fileTerms, fitTerms;
  for (const FileFilter& f : file.filters)
    if (f.enabled)
      if (auto c = FileFilterBiquad(f)) fileTerms.emplace_back(*c);
  for (const FittedBand& b : r.bands)
    fitTerms.emplace_back(DesignEqSection(b.type, b.frequency, b.gain, b.q));
  const FrequencyGrid& grid = StandardGrid();
  r.maxDeviationDb = -1;
  for (int i = 0; i < kCurvePoints; ++i) {
    double sum = 0;
    for (const MagnitudeTerms& t : fitTerms) sum += t.DbAtPhi(grid.phi[i]);
    for (const MagnitudeTerms& t : fileTerms) sum -= t.DbAtPhi(grid.phi[i]);
    if (std::fabs(sum) > r.maxDeviationDb) {
      r.maxDeviationDb = std::fabs(sum);
      r.deviationFrequency = grid.frequency[i];
    }
  }
}

}  // namespace

// The four read notes only explain where a Q came from; any other note makes the line Changed.
bool IsChange(FitNote note) {
  switch (note) {
    case FitNote::QFromBandwidth:
    case FitNote::QFromSlope:
    case FitNote::QDefaultPass:
    case FitNote::QDefaultShelf:
      return false;
    default:
      return true;
  }
}

// Steps up one float at a time while the single-precision product, truncated, stays below q1000.
// If 707/1000 became a float whose product is 706.99997, the next float up is tried.
float RecordQ(int q1000) {
  float q = static_cast<float>(q1000 / 1000.0);
  while (std::trunc(q * 1000.0f) < static_cast<float>(q1000)) q = std::nextafter(q, 100.0f);
  return q;
}

int ImportableBandCount(int bank) {
  if (!IsEqBankCode(bank)) return 0;
  return IsChannelBank(bank) ? kCrossoverBand : BankInfo(bank).bandCount;
}

// 1/Q = sqrt((A + 1/A)(1/S - 1) + 2) with A = 10^(gain/40). S = 1 gives 0.7071 at any gain; S =
// 0.9 at 6 dB gives A = 1.4125, x = 2.236 and Q = 0.669. The result is NaN when S ≤ 0 or x ≤ 0.
double ShelfSlopeQ(double gainDb, double s) {
  const double a = std::pow(10.0, gainDb / 40.0);
  const double x = (a + 1 / a) * (1 / s - 1) + 2;
  return s > 0 && x > 0 ? 1 / std::sqrt(x) : std::nan("");
}

// Q = sqrt(2^N)/(2^N - 1): 1 octave gives 1.414 and 2 octaves give 0.667; N ≤ 0 gives NaN.
double BandwidthQ(double octaves) {
  const double p = std::exp2(octaves);
  return octaves > 0 ? std::sqrt(p) / (p - 1) : std::nan("");
}

std::optional<Biquad> FileFilterBiquad(const FileFilter& f) {
  // Lines with a problem, without a frequency, or at or above half the sample rate have no
  // response.
  if (!f.problem.empty() || !f.frequency || !(*f.frequency > 0 && *f.frequency < kEqSampleRate / 2))
    return std::nullopt;
  const double fc = *f.frequency;
  const double gain = f.gain.value_or(0.0);
  const auto usable = [](std::optional<double> q) { return q && Usable(*q); };
  switch (f.kind) {
    case FileFilterKind::Peaking:
      if (const auto q = GivenWidth(f); usable(q)) return DesignEqSection(kEqPeaking, fc, gain, *q);
      return std::nullopt;
    case FileFilterKind::LowPass:
    case FileFilterKind::HighPass: {
      const double q = GivenWidth(f).value_or(kButterworthQ);
      if (!Usable(q)) return std::nullopt;
      return DesignEqSection(f.kind == FileFilterKind::LowPass ? kEqLowPass : kEqHighPass, fc, 0,
                             q);
    }
    case FileFilterKind::LowPassFirstOrder:
      return DesignEqSection(kEqFirstOrderLowPass, fc, 0, 1);
    case FileFilterKind::HighPassFirstOrder:
      return DesignEqSection(kEqFirstOrderHighPass, fc, 0, 1);
    case FileFilterKind::LowShelf:
    case FileFilterKind::HighShelf: {
      const bool high = f.kind == FileFilterKind::HighShelf;
      const auto q = ShelfQ(f, gain);
      // A fixed 6 dB shelf is evaluated as a true first-order shelf while Shape fits it with S =
      // 0.5, so the gap between the two appears in the deviation.
      if (!q) return FirstOrderShelf(high, fc, gain);
      if (!Usable(*q)) return std::nullopt;
      return DesignEqSection(high ? kEqHighShelf : kEqLowShelf, fc, gain, *q);
    }
    case FileFilterKind::Notch:
    case FileFilterKind::BandPass:
      if (const auto q = GivenWidth(f); usable(q))
        return RbjNotchOrBandPass(f.kind == FileFilterKind::Notch, fc, *q);
      return std::nullopt;
    case FileFilterKind::AllPass:
      return Biquad{};  // unit magnitude whatever its Q
    case FileFilterKind::LinkwitzTransform:
    case FileFilterKind::None:
    case FileFilterKind::Unknown:
      break;
  }
  return std::nullopt;
}

FitResult FitFilterFile(const FilterFile& file, int bank) {
  FitResult r;
  r.bank = bank;
  r.format = file.format;
  r.preamp = file.preamp;
  r.ignoredLines = file.ignoredLines;
  r.firstIgnoredLine = file.firstIgnoredLine;
  const int capacity = ImportableBandCount(bank);
  for (const FileFilter& f : file.filters) {
    FitLine l;
    l.line = f.line, l.number = f.number, l.list = f.list, l.typeText = f.typeText;
    int type = 0;
    double gain = 0, q = 0;
    // The first failing check decides the reason. An empty REW slot passes the problem and
    // frequency checks and reaches Shape, which marks it EmptySlot, unless it gives a frequency
    // that is out of range.
    if (!f.enabled) {
      l.outcome = FitOutcome::Off;
    } else if (f.kind != FileFilterKind::None && !f.problem.empty()) {
      Skip(l, SkipReason::Unreadable, f.problem);
    } else if (f.kind == FileFilterKind::Unknown) {
      Skip(l, SkipReason::UnknownType);
    } else if (f.kind != FileFilterKind::None && !f.frequency) {
      Skip(l, SkipReason::NoFrequency);
    } else if (f.frequency && !(*f.frequency > 0 && *f.frequency < kEqSampleRate / 2)) {
      char hz[32];
      std::snprintf(hz, sizeof hz, "%g", *f.frequency);
      Skip(l, SkipReason::FrequencyOutOfRange, hz);
    } else if (Shape(f, l, type, gain, q)) {
      // Once the bank is full, later usable lines become NoRoom and lose their notes, since no
      // band was made from them.
      if (r.imported >= capacity) {
        l.outcome = FitOutcome::NoRoom;
        l.changes.clear();
      } else {
        l.fitted = Round(l, type, *f.frequency, gain, q);
        // The band index is the import order, so skipped lines leave no gap.
        l.band = r.imported++;
        const bool changed = std::any_of(l.changes.begin(), l.changes.end(),
                                         [](const FitChange& c) { return IsChange(c.note); });
        l.outcome = changed ? FitOutcome::Changed : FitOutcome::Taken;
        r.bands.push_back(l.fitted);
      }
    }
    r.lines.push_back(std::move(l));
  }
  // Unfilled bands return to flat: peaking at 0 dB and Q 1.41 on the bank's default frequency for
  // that band. As a result, bands holds capacity entries.
  if (capacity > 0) {
    const EqBankInfo& info = BankInfo(bank);
    for (int n = r.imported; n < capacity; ++n)
      r.bands.push_back({kEqPeaking, info.defaultFrequencies[static_cast<size_t>(n)], 0.0f, 1.41f});
  }
  // Runs after the defaults are in, so the comparison covers the bank as it will be sent.
  Deviation(file, r);
  return r;
}

bool SendFittedBands(DspContext& ctx, const FitResult& r) {
  return SendBankBands(ctx, r.bank, r.bands);
}

bool SendBankBands(DspContext& ctx, int bank, const std::vector<FittedBand>& bands) {
  // Checked before anything is sent, so a refused list leaves the processor untouched.
  if (ImportableBandCount(bank) == 0 ||
      bands.size() > static_cast<size_t>(ImportableBandCount(bank)))
    return false;
  bool ok = true;
  for (size_t n = 0; n < bands.size(); ++n) {
    const FittedBand& b = bands[n];
    // The call comes before && ok, so every band is still sent after a failure.
    ok = SendEqBand(ctx, bank, static_cast<int>(n), b.type, b.frequency, b.gain, b.q) && ok;
  }
  return ok;
}

}  // namespace dsp
