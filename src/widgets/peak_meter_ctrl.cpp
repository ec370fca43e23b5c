#include "widgets/peak_meter_ctrl.h"

#include <QPainter>
#include <algorithm>

namespace dsp::gui {

namespace {
const QColor kOffFill(200, 200, 200), kOffHatch(140, 140, 140);
}  // namespace

CPeakMeterCtrl::CPeakMeterCtrl(QWidget* parent) : QWidget(parent) {
  background_ = palette().color(QPalette::Button);
  // Decay runs on the window thread: the level records need no lock and painting never sees a
  // half-updated band.
  timer_.setTimerType(Qt::PreciseTimer);  // the fall looks smooth only at an even pace
  connect(&timer_, &QTimer::timeout, this, &CPeakMeterCtrl::DecayMeter);
  SetBands(8);
}

void CPeakMeterCtrl::SetRange(int lowEnd, int middleEnd, int maximum) {
  lowEnd_ = lowEnd;
  middleEnd_ = middleEnd;
  maximum_ = std::max(1, maximum);
  ResetBandData();
}

void CPeakMeterCtrl::SetBands(int bands) {
  data_.assign(static_cast<size_t>(std::max(1, bands)), BandData{});
  ResetBandData();
}

void CPeakMeterCtrl::SetLeds(int leds) {
  leds_ = std::max(1, leds);
  update();
}

void CPeakMeterCtrl::ResetBandData() {
  // A new meter shows a full bar that falls to the first level it is fed.
  for (BandData& d : data_) d = {maximum_, maximum_, holdTicks_};
  update();
}

void CPeakMeterCtrl::StartDecayTimer(int periodMs) {
  periodMs_ = std::max(1, periodMs);
  timerStarted_ = true;
  timer_.start(periodMs_);
}

void CPeakMeterCtrl::SetMeterData(std::span<const int> values, int band) {
  if (band < 0 || band >= Bands() || static_cast<size_t>(band) >= values.size()) return;
  const int v = std::clamp(values[static_cast<size_t>(band)], 0, maximum_);
  BandData& d = data_[static_cast<size_t>(band)];
  // Silence on a dark meter changes nothing: no repaint, and no fall to time. The page feeds its
  // meters on a timer whether or not levels are polled, so this is the idle case.
  if (v == 0 && d.level == 0 && d.peak == 0 && d.hold == 0) return;
  d.level = v;
  if (v > d.peak) {
    d.peak = v;
    d.hold = holdTicks_;
  }
  if (timerStarted_) timer_.start(periodMs_);  // a fresh level restarts the fall from now
  update();
}

void CPeakMeterCtrl::DecayMeter() {
  update();
  const bool singleLed = leds_ <= 1;
  const int step = singleLed ? maximum_ * 10 / 100 : maximum_ / leds_;
  const int peakStep = singleLed ? 5 : step / 2;
  bool active = false;
  for (BandData& d : data_) {
    if (d.level > 0) {
      d.level = std::max(0, d.level - step);
      active = true;
    }
    if ((d.hold == 0 || d.hold == 1) && d.peak > 0) {
      d.peak = std::max(0, d.peak - peakStep);
      active = true;
    }
    if (d.hold > 0) {
      --d.hold;
      active = true;
    }
  }
  // Nothing left to fall: no idle ticks until the next level arrives.
  if (!active) timer_.stop();
}

int CPeakMeterCtrl::LedCount() const {
  return leds_ <= 1 ? maximum_ * 10 / 100 : leds_;
}

int CPeakMeterCtrl::LitLeds(int b) const {
  return LedCount() * Band(b).level / maximum_;
}

QColor CPeakMeterCtrl::LedColor(int i, bool lit) const {
  const int n = LedCount();
  const int lowN = n * lowEnd_ / maximum_;
  const int midN = n * middleEnd_ / maximum_;
  const int zone = i < lowN ? 0 : (i < midN ? 1 : 2);
  return lit ? lit_[zone] : unlit_[zone];
}

void CPeakMeterCtrl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect client = rect();
  p.fillRect(client, background_);
  const int n = LedCount();
  if (n <= 0) return;
  const int bands = Bands();
  const int w = client.width() / n;
  const int h = client.height() / bands;
  QRect led(client.left(), client.top() + client.height() % bands, w, h);
  for (int b = 0; b < bands; ++b) {
    const int lit = LitLeds(b);
    for (int i = 0; i < n; ++i) {
      QRect r = led;
      if (n > 1) r.setLeft(r.left() + 1);
      if (bands > 1) r.adjust(0, 1, 0, -1);
      if (off_) {
        p.fillRect(r, kOffFill);
        p.fillRect(r, QBrush(kOffHatch, Qt::BDiagPattern));
      } else {
        p.fillRect(r, LedColor(i, i < lit));
      }
      led.translate(w, 0);
    }
    led.moveLeft(client.left());
    led.translate(0, h);
  }
}

}  // namespace dsp::gui
