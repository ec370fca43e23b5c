// The bands of one equalizer as a panel shows them, without any window: band records, their
// curves for the plot's width, the selection, and the rules that set a band's type, gain and Q.
// Writing to the processor is an explicit call (SendBand), so a panel decides when a change
// leaves. Lives on the window thread; not shared between threads.
#pragma once

#include <array>
#include <span>

#include "eq/eq_band.h"
#include "eq/eq_filter.h"
#include "protocol/context.h"

namespace dsp {

class EqBankModel {
 public:
  static constexpr float kPeakingQ = 1.41f;
  static constexpr float kPassQ = 0.7f;
  static constexpr float kMinQ = 0.1f, kMaxPeakingQ = 30.0f, kMaxOtherQ = 2.0f;
  static constexpr float kMinGain = -15, kMaxGain = 15;  // dB

  EqBankModel();

  // The default bands of a bank (type 1, Q 1.41, gain 0, the bank's frequencies); a channel bank
  // (7..14) gets its crossover band 9 with sections 10, 11, 12.
  void SetupBank(int code);
  // Seven peaking bands at 31..2000 Hz; the bank code stays.
  void SetupSevenBands();

  int BankCode() const { return bankCode_; }
  int BandCount() const { return bandCount_; }
  // Bands a pointer may pick: 0..9 on a channel bank (its sections follow band 9), all otherwise.
  int PickableBandCount() const;
  const EqBand& Band(int i) const { return bands_[Clamp(i)]; }
  // Direct access for loaders and handle drawing; call ComputeBandCurve after changing values.
  EqBand& MutableBand(int i) { return bands_[Clamp(i)]; }
  std::span<const EqBand> Bands() const { return std::span(bands_.data(), bandCount_); }

  // Width of the plot in pixels; 0 means no panel exists and curves are left as they are.
  void SetPlotWidth(double width);
  double PlotWidth() const { return plotWidth_; }
  const FrequencyGrid& Grid() const { return StandardGrid(); }

  // Handle positions on a plot: handleX/Y become pixel offsets from the plot's top-left corner.
  void PlaceHandles(const PlotRect& plot);
  // The first band of the pick range whose handle lies closer than radius pixels in x and in y
  // to (x, y) (plot offsets); onlyActive skips bands that are off. -1 when none.
  int PickBand(double x, double y, double radius, bool onlyActive) const;
  // The last band of the whole bank under the pointer (closer than radius, switched on), or -1.
  int HoverBand(double x, double y, double radius) const;

  // Pointer and key edits of a band, in plot offsets (pixels from the plot's top-left corner) of
  // a plot width x height. Each clamps to the band's limits and recomputes the curve.
  // Left drag: frequency from x; gain from y - grabY for types 1, 4, 5 (nearest 0.1 dB), else 0.
  void DragBand(int band, double x, double y, double grabY, double width, double height);
  // Right drag by dx pixels: Q changes by dx/80 for types 2..5 (up to 2), dx/12 otherwise.
  void DragBandQ(int band, double dx);
  // One wheel step (sign of delta) moves the gain by 0.1 dB; false for types without gain.
  bool WheelBand(int band, int delta);
  enum class Key { Left, Right, Up, Down, Plus, Minus };
  void KeyBand(int band, Key key, bool fine);
  // Frequency step of the arrow keys at f: 100 above 10 kHz, 10 above 1 kHz, 5 above 100 Hz,
  // else 2.
  static double FrequencyKeyStep(double frequency);

  int Selected() const { return selected_; }
  void Select(int band) { selected_ = band >= 0 && band < bandCount_ ? band : -1; }

  void SetBandType(int band, int type);
  void SetBandGain(int band, float gain);
  void SetBandQ(int band, float q);
  void SetBandFrequency(int band, float frequency);  // clamped to the band's limits

  // Type menu of a band (pick 1..5 = PEQ, LP, HP, LS, HS); a crossover band takes the matching
  // set of section types, any other band just the type.
  void SetCrossoverType(int band, int pick);
  // Slope code 0..11 of a crossover band; the family (LP/HP) follows the band's current type.
  void ApplyCrossoverSlope(int band, int code);
  // Slope code and kind of a crossover band's types (kind untouched when nothing matches).
  int ClassifyBand(int band, int& kind) const;

  void ComputeBandCurve(int band);
  void ComputeAllCurves();
  EqCurve SumBankCurve() const;
  // A band's own area: its curve plus those of its sections that are switched on.
  EqCurve BandAreaCurve(int band) const;

  // Reads bands 0..count-1 from the filter memory's records of this bank and recomputes.
  void LoadFromFilterMemory(const DspContext& ctx);
  // Writes a band (and a crossover band's sections) to bank code, or to this bank when code is
  // -1; the output page uses code for every linked channel.
  void SendBand(DspContext& ctx, int band, int code = -1) const;

 private:
  static int Clamp(int i) { return i < 0 ? 0 : (i >= kMaxBandsPerBank ? kMaxBandsPerBank - 1 : i); }
  bool Valid(int i) const { return i >= 0 && i < kMaxBandsPerBank; }
  void ResetBands();
  void ClampGestureValues(EqBand& b);
  // Gives a crossover band and its sections their types, all at unit gain, and recomputes.
  void ApplyCrossoverTypes(int band, const CrossoverTypes& types);

  std::array<EqBand, kMaxBandsPerBank> bands_{};
  int bankCode_ = 0;
  int bandCount_ = 13;
  int selected_ = -1;
  double plotWidth_ = 0;
};

}  // namespace dsp
