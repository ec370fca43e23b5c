// The LED-bar level meter of the microphone/music page. The page feeds a level every few hundred
// milliseconds; between feeds a decay clock lets the bar fall back smoothly and holds a new peak
// for a few ticks, so short peaks stay visible. All meters of one period share one clock, which
// runs only while some meter is still falling. Levels count decibels up from the bottom of the
// scale, the maximum being 0 dB full scale; with the scale shown the meter marks them in dB below
// its LEDs and shows the held peak as a number at its right.
#pragma once

#include <QColor>
#include <QFont>
#include <QStaticText>
#include <QString>
#include <QWidget>
#include <optional>
#include <span>
#include <vector>

class QPainter;

namespace dsp::gui {

class CPeakMeterCtrl final : public QWidget {
  Q_OBJECT
 public:
  struct BandData {
    int level = 0;
    int peak = 0;
    int hold = 0;
  };

  // Decay ticks between two steps of the readout while the peak falls (four a second at 50 ms).
  static constexpr int kReadoutTicks = 5;

  explicit CPeakMeterCtrl(QWidget* parent = nullptr);
  ~CPeakMeterCtrl() override;

  void SetHorizontal(bool horizontal) {
    horizontal_ = horizontal;
    update();
  }
  void SetBackground(const QColor& c) {
    background_ = c;
    update();
  }
  // Scale ends of the green and yellow LEDs and the full scale.
  void SetRange(int lowEnd, int middleEnd, int maximum);
  // Number of bars; every bar starts full again and falls to its input.
  void SetBands(int bands);
  void SetLeds(int leds);
  void SetHoldTicks(int ticks) { holdTicks_ = ticks; }

  // Starts the periodic decay timer; later feeds restart it even after it stopped by itself.
  void StartDecayTimer(int periodMs);
  // Level of band b from values[b], limited to 0..maximum. A meter at rest shows it at once; a
  // falling one with its next decay tick.
  void SetMeterData(std::span<const int> values, int band = 0);
  // One decay tick: levels fall by maximum / LEDs, a peak whose hold ran out by half that.
  void DecayMeter();

  // A meter that gets no levels (polling off, no processor) is drawn hatched grey, so it does not
  // read as silence; its levels are kept and show again when it is switched on.
  void SetOff(bool off) {
    if (off_ != off) update();
    off_ = off;
  }
  bool Off() const { return off_; }

  // The dB marks under the LEDs and the peak readout beside them.
  void SetScaleShown(bool shown);
  bool ScaleShown() const { return scaleShown_; }
  // One mark of the scale at the current size: its value, the tick's x and the label's place
  // (empty when the neighbours leave no room for it).
  struct ScaleMark {
    int db = 0;
    int x = 0;
    QRect label;
  };
  std::vector<ScaleMark> ScaleMarks() const;
  // The held peak of band 0 as the readout shows it ("-12 dB"; silence "-∞ dB"); empty while off.
  // A new peak shows at once; while the peak falls, the readout follows it every kReadoutTicks
  // decay ticks, and shows where it ends when the fall is over.
  QString PeakText() const;
  // A level in dB as the scale writes it ("-12"; INT_MIN, below the scale: "-∞").
  static QString DbText(int db);
  QRect LedArea() const;
  QRect ReadoutArea() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  int Bands() const { return static_cast<int>(data_.size()); }
  const BandData& Band(int b) const { return data_.at(static_cast<size_t>(b)); }
  int Maximum() const { return maximum_; }
  bool DecayRunning() const { return falling_; }
  // Lit LEDs of band b as painted.
  int LitLeds(int b) const;
  // LED colour of position i for a lit or unlit LED.
  QColor LedColor(int i, bool lit) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent* e) override;

 private:
  int LedCount() const;
  // LED i of band b within the LED area client, before the gap that sets it apart.
  QRect LedCell(const QRect& client, int band, int i) const;
  void ResetBandData();
  void SetFalling(bool falling);
  // Repaints only when the LEDs or the peak shown differ from the last paint.
  void UpdateLit();
  QFont ScaleFont() const;
  void PaintScale(QPainter& p, const QRegion& dirty);
  // The peak the readout shows, -1 while off.
  int ShownPeak() const;
  // The readout's text for a peak, laid out once per font and range.
  const QStaticText& ReadoutText(int peak) const;
  int ReadoutWidth() const;
  // The scale row's text measures, taken once per font and range: the meters ask for them on
  // every level change, and measuring means shaping the texts again.
  struct ScaleMetrics {
    int height = 0;
    int readoutWidth = 0;
  };
  const ScaleMetrics& Metrics() const;

  bool timerStarted_ = false;
  bool falling_ = false;      // registered with the decay clock of periodMs_
  std::vector<int> painted_;  // lit LEDs per band as last painted
  int paintedPeak_ = -1;      // the readout as last painted (ShownPeak)
  int readoutPeak_ = 0;       // the peak the readout names
  int readoutWait_ = 0;       // decay ticks since the readout lagged behind a falling peak
  bool scaleShown_ = false;
  bool horizontal_ = true;
  bool off_ = false;
  QColor background_;
  QColor lit_[3] = {QColor(0, 255, 0), QColor(255, 255, 0), QColor(255, 0, 0)};
  QColor unlit_[3] = {QColor(2, 60, 2), QColor(60, 60, 2), QColor(60, 2, 2)};
  int lowEnd_ = 40, middleEnd_ = 50, maximum_ = 60;
  int leds_ = 8;
  int holdTicks_ = 10;
  int periodMs_ = 10;
  std::vector<BandData> data_;
  mutable std::optional<ScaleMetrics> metrics_;
  // The readout texts of this font and range, shared by the meters that have them.
  mutable std::vector<std::optional<QStaticText>>* readoutTexts_ = nullptr;
};

}  // namespace dsp::gui
