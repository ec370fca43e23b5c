// Fitting the filters of a room-correction file to one equalizer bank: which band each filter
// becomes, what had to change for the processor to make it, what it cannot make at all, and how
// far the fitted bank's response ends up from the file's own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "eq/eq_filter.h"
#include "eq/filter_file.h"
#include "protocol/context.h"

namespace dsp {

// A band as it goes to the processor (the arguments of SendEqBand).
struct FittedBand {
  int type = kEqPeaking;
  int frequency = 1000;
  float gain = 0;
  float q = 1.41f;
  friend bool operator==(const FittedBand&, const FittedBand&) = default;
};

enum class FitOutcome {
  Taken,    // the band is what the file asks for
  Changed,  // the band differs: see the changes
  Skipped,  // the processor cannot make it, or the line is unusable
  Off,      // switched off in the file
  NoRoom,   // every band of the bank is taken by earlier filters
};

enum class FitNote {
  // How a value was read; not a change.
  QFromBandwidth,  // from: octaves
  QFromSlope,      // from: dB per octave of the shelf slope
  QDefaultPass,    // a low- or high-pass without a width is Butterworth
  QDefaultShelf,   // a shelf without a width has the slope S = 0.9
  // Changes.
  FrequencyRounded,
  FrequencyLimited,
  GainRounded,
  GainLimited,
  GainIgnored,  // pass filters of the files have no gain; the band keeps 0 dB
  QRounded,
  QLimited,
  FixedSlopeShelf,  // "LS 6dB" / "LS 12dB": the nearest second-order shelf; from: the slope
};
bool IsChange(FitNote note);

struct FitChange {
  FitNote note;
  double from = 0;
  double to = 0;
};

enum class SkipReason {
  None,
  Notch,
  AllPass,
  BandPass,
  LinkwitzTransform,
  FirstOrder,
  EmptySlot,
  UnknownType,
  Unreadable,  // the line's own problem is in FitLine::detail
  NoFrequency,
  FrequencyOutOfRange,
  BadWidth,
};

struct FitLine {
  int line = 0, number = 0, list = 1;
  std::string typeText;
  FitOutcome outcome = FitOutcome::Taken;
  int band = -1;  // the bank's band it became
  FittedBand fitted;
  std::vector<FitChange> changes;
  SkipReason reason = SkipReason::None;
  std::string detail;
};

struct FitResult {
  int bank = 0;
  FilterFileFormat format = FilterFileFormat::EqualizerApo;
  std::optional<double> preamp;
  // The bank's ordinary bands in order: the imported ones, then the defaults for the rest.
  std::vector<FittedBand> bands;
  int imported = 0;
  std::vector<FitLine> lines;
  // Largest |fitted - file| over the plot grid, dB, and where it lies; the preamp is left out
  // of both responses.
  double maxDeviationDb = 0;
  double deviationFrequency = 0;
  int ignoredLines = 0, firstIgnoredLine = 0;
};

// Bands an import may replace: a channel bank's nine ordinary bands (never its crossover band
// and sections), every band of any other bank.
int ImportableBandCount(int bank);

// The smallest float whose band record Q code (single-precision product, truncated) is q1000:
// the Q to send for that code.
float RecordQ(int q1000);

// Q of a shelf of slope s (RBJ's S; 1 = 12 dB per octave, the steepest without overshoot).
double ShelfSlopeQ(double gainDb, double s);
// Q of a bandwidth in octaves.
double BandwidthQ(double octaves);

// The file's filter as the file means it, for comparing responses; nullopt for what cannot be
// evaluated (unknown types, Linkwitz transforms, unreadable lines).
std::optional<Biquad> FileFilterBiquad(const FileFilter& f);

FitResult FitFilterFile(const FilterFile& file, int bank);

// The report, one line per entry, in the console's languages (0 Chinese, 1 English).
std::vector<std::string> FitReportLines(const FitResult& r, int language);

// Writes the bank's ordinary bands through the band transfer. False when the bank is not one of
// the processor's.
bool SendFittedBands(DspContext& ctx, const FitResult& r);
// The same for any list of bands from band 0 on; false (nothing sent) when the bank is not one
// of the processor's or the list is longer than its ordinary bands.
bool SendBankBands(DspContext& ctx, int bank, const std::vector<FittedBand>& bands);

}  // namespace dsp
