// The pointer, wheel and key edits of a band, kept apart from drawing so they can be tested.
#include <algorithm>
#include <cmath>

#include "eq/eq_bank_model.h"

namespace dsp {
namespace {

bool HasGain(int type) {
  return type == kEqPeaking || type == kEqLowShelf || type == kEqHighShelf;
}
bool IsUserPass(int type) {
  return type >= kEqLowPass && type <= kEqHighShelf;
}

}  // namespace

// The Q ceiling follows IsUserPass here. Types kEqLowPass..kEqHighShelf stop at kMaxOtherQ; every
// other type, crossover section types included, may go up to kMaxPeakingQ.
void EqBankModel::ClampGestureValues(EqBand& b) {
  b.gain = std::clamp(b.gain, b.minGain, b.maxGain);
  b.q = std::clamp(b.q, kMinQ, IsUserPass(b.type) ? kMaxOtherQ : kMaxPeakingQ);
  b.frequency = std::clamp(b.frequency, b.minFrequency, b.maxFrequency);
}

void EqBankModel::DragBand(int band, double x, double y, double grabY, double width,
                           double height) {
  if (!Valid(band) || width <= 0 || height <= 0) return;
  EqBand& b = bands_[band];
  const FrequencyGrid& g = Grid();
  // Logarithmic axis: x of 0 gives fmin, x equal to width gives fmax, and width/2 gives their
  // geometric mean (about 632 Hz on a 20 Hz..20 kHz grid).
  b.frequency =
      static_cast<float>(g.fmin * std::pow(10.0, std::log10(g.fmax / g.fmin) * x / width));
  if (HasGain(b.type)) {
    // A pointer at grabY gives kPlotMaxGain, and one a full height lower gives kPlotMinGain. The
    // result is rounded to 0.1 dB before the band's own limits clamp it.
    const double gain = kPlotMaxGain - (y - grabY) * (kPlotMaxGain - kPlotMinGain) / height;
    b.gain = static_cast<float>(std::round(gain * 10.0) / 10.0);  // halves away from zero
  } else {
    b.gain = 0;
  }
  ClampGestureValues(b);
  ComputeBandCurve(band);
}

void EqBankModel::DragBandQ(int band, double dx) {
  if (!Valid(band)) return;
  EqBand& b = bands_[band];
  // A 40-pixel drag adds 0.5 to Q for types kEqLowPass..kEqHighShelf and about 3.3 for any other
  // type.
  b.q = static_cast<float>(b.q + dx / (IsUserPass(b.type) ? 80.0 : 12.0));
  ClampGestureValues(b);
  ComputeBandCurve(band);
}

bool EqBankModel::WheelBand(int band, int delta) {
  if (!Valid(band) || !HasGain(bands_[band].type)) return false;
  EqBand& b = bands_[band];
  if (delta < 0) b.gain -= 0.1f;
  if (delta > 0) b.gain += 0.1f;
  ClampGestureValues(b);
  ComputeBandCurve(band);
  return true;
}

double EqBankModel::FrequencyKeyStep(double frequency) {
  // The thresholds are strict: exactly 1000 Hz steps by 5, not 10.
  if (frequency > 10000) return 100;
  if (frequency > 1000) return 10;
  if (frequency > 100) return 5;
  return 2;
}

void EqBankModel::KeyBand(int band, Key key, bool fine) {
  if (!Valid(band)) return;
  EqBand& b = bands_[band];
  // fine adds 1 Hz to the frequency step (6 Hz instead of 5 at 500 Hz), while it halves the gain
  // step and divides the Q step by ten.
  const double step = FrequencyKeyStep(b.frequency) + (fine ? 1 : 0);
  switch (key) {
    case Key::Left:
      b.frequency = static_cast<float>(b.frequency - step);
      break;
    case Key::Right:
      b.frequency = static_cast<float>(b.frequency + step);
      break;
    case Key::Up:
      if (HasGain(b.type)) b.gain += fine ? 0.1f : 0.2f;
      break;
    case Key::Down:
      if (HasGain(b.type)) b.gain -= fine ? 0.1f : 0.2f;
      break;
    case Key::Plus:
      b.q += fine ? 0.01f : 0.1f;
      break;
    case Key::Minus:
      b.q -= fine ? 0.01f : 0.1f;
      break;
  }
  ClampGestureValues(b);
  ComputeBandCurve(band);
}

}  // namespace dsp
