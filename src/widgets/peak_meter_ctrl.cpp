#include "widgets/peak_meter_ctrl.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QStaticText>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <map>

namespace dsp::gui {

namespace {
const QColor kOffFill(200, 200, 200), kOffHatch(140, 140, 140);
constexpr int kMarkStepDb = 10;
constexpr int kTickLength = 3;
constexpr int kLabelGap = 4;       // least room between two scale labels
constexpr int kReadoutMargin = 4;  // between the LEDs and the peak readout

// One timer for every falling meter of a period: six meters falling together wake the window
// once a tick and their repaints go out in one flush. Decay runs on the window thread, so the
// level records need no lock and painting never sees a half-updated band.
class DecayClock final : public QObject {
 public:
  explicit DecayClock(int periodMs) : QObject(QCoreApplication::instance()) {
    timer_.setTimerType(Qt::PreciseTimer);  // the fall looks smooth only at an even pace
    timer_.setInterval(periodMs);
    connect(&timer_, &QTimer::timeout, this, &DecayClock::Tick);
  }
  static DecayClock* For(int periodMs) {
    // Owned by the application object, so no clock outlives the event loop's thread data.
    static std::map<int, QPointer<DecayClock>> clocks;
    QPointer<DecayClock>& c = clocks[periodMs];
    if (!c && QCoreApplication::instance()) c = new DecayClock(periodMs);
    return c.data();
  }
  void Add(CPeakMeterCtrl* m) {
    if (std::find(meters_.begin(), meters_.end(), m) == meters_.end()) meters_.push_back(m);
    if (!timer_.isActive()) timer_.start();
  }
  void Remove(CPeakMeterCtrl* m) {
    std::erase(meters_, m);
    if (meters_.empty()) timer_.stop();
  }

 private:
  void Tick() {
    // A meter that stops falling leaves the list during its own tick.
    const std::vector<CPeakMeterCtrl*> now = meters_;
    for (CPeakMeterCtrl* m : now) m->DecayMeter();
  }
  QTimer timer_;
  std::vector<CPeakMeterCtrl*> meters_;
};

// The readout texts by font and range, owned by the application object (as every widget needs
// one), so the laid-out texts go before the fonts they hold on to.
class ReadoutTextCache final : public QObject {
 public:
  using Texts = std::vector<std::optional<QStaticText>>;
  static Texts& For(const QString& fontKey, int maximum) {
    static QPointer<ReadoutTextCache> cache;
    if (!cache) cache = new ReadoutTextCache(QCoreApplication::instance());
    Texts& t = cache->sets_[{fontKey, maximum}];
    t.resize(static_cast<size_t>(maximum) + 1);
    return t;
  }

 private:
  explicit ReadoutTextCache(QObject* parent) : QObject(parent) {}
  std::map<std::pair<QString, int>, Texts> sets_;
};

}  // namespace

CPeakMeterCtrl::CPeakMeterCtrl(QWidget* parent) : QWidget(parent) {
  background_ = palette().color(QPalette::Button);
  // paintEvent covers every pixel, so nothing behind the meter (the group box and its title) is
  // painted again with each level.
  setAttribute(Qt::WA_OpaquePaintEvent);
  SetBands(8);
}

CPeakMeterCtrl::~CPeakMeterCtrl() {
  SetFalling(false);
}

void CPeakMeterCtrl::SetFalling(bool falling) {
  if (falling == falling_) return;
  DecayClock* clock = DecayClock::For(periodMs_);
  if (!clock) return;
  falling_ = falling;
  if (falling)
    clock->Add(this);
  else
    clock->Remove(this);
}

void CPeakMeterCtrl::UpdateLit() {
  // Only what changed is painted again: the LEDs, or the readout; the scale stays as it is. The
  // LEDs that changed go as one rectangle, the readout as another: marking a rectangle dirty is
  // cheaper than a region, and this runs for every meter on every tick.
  const QRect client = LedArea();
  QRect leds;
  if (painted_.size() != static_cast<size_t>(Bands()) || LedCount() <= 0) {
    leds = client;
  } else {
    // The LEDs between the count painted and the count lit now, per band.
    for (int b = 0; b < Bands(); ++b) {
      const int was = painted_[static_cast<size_t>(b)], now = LitLeds(b);
      if (was == now) continue;
      leds |=
          LedCell(client, b, std::min(was, now)).united(LedCell(client, b, std::max(was, now) - 1));
    }
  }
  if (!leds.isEmpty()) update(leds);
  if (scaleShown_ && ShownPeak() != paintedPeak_) update(ReadoutArea());
}

int CPeakMeterCtrl::ShownPeak() const {
  return off_ || data_.empty() ? -1 : std::max(0, readoutPeak_);
}

const QStaticText& CPeakMeterCtrl::ReadoutText(int peak) const {
  // A falling peak steps the readout through many values; each text is laid out once, for all
  // meters of the same font and range (the page's six meters share one set).
  // A new font or range lets go of the set (changeEvent, SetRange).
  if (!readoutTexts_) readoutTexts_ = &ReadoutTextCache::For(ScaleFont().key(), maximum_);
  const auto at = static_cast<size_t>(std::clamp(peak, 0, maximum_));
  std::optional<QStaticText>& t = (*readoutTexts_)[at];
  if (!t) {
    t.emplace(DbText(at == 0 ? INT_MIN : static_cast<int>(at) - maximum_) + QStringLiteral(" dB"));
    t->setTextFormat(Qt::PlainText);
    t->prepare(QTransform(), ScaleFont());
  }
  return *t;
}

void CPeakMeterCtrl::SetScaleShown(bool shown) {
  if (scaleShown_ == shown) return;
  scaleShown_ = shown;
  updateGeometry();
  update();
}

QFont CPeakMeterCtrl::ScaleFont() const {
  // Smaller than the page's text, so the scale does not make the port rows tall.
  QFont f = font();
  if (f.pointSizeF() > 0)
    f.setPointSizeF(f.pointSizeF() * 0.85);
  else
    f.setPixelSize(std::max(8, f.pixelSize() * 85 / 100));
  return f;
}

const CPeakMeterCtrl::ScaleMetrics& CPeakMeterCtrl::Metrics() const {
  if (!metrics_) {
    const QFontMetrics fm(ScaleFont());
    const int number =
        std::max(fm.horizontalAdvance(DbText(-maximum_)), fm.horizontalAdvance(DbText(INT_MIN)));
    metrics_ = ScaleMetrics{
        fm.height(), number + fm.horizontalAdvance(QStringLiteral(" dB")) + 2 * kReadoutMargin};
  }
  return *metrics_;
}

void CPeakMeterCtrl::changeEvent(QEvent* e) {
  if (e->type() == QEvent::FontChange) {
    metrics_.reset();
    readoutTexts_ = nullptr;
  }
  QWidget::changeEvent(e);
}

int CPeakMeterCtrl::ReadoutWidth() const {
  return Metrics().readoutWidth;
}

QRect CPeakMeterCtrl::LedArea() const {
  if (!scaleShown_) return rect();
  const int below = Metrics().height + kTickLength;
  return QRect(0, 0, width(), std::max(1, height() - below));
}

QRect CPeakMeterCtrl::ReadoutArea() const {
  if (!scaleShown_) return {};
  // At the loud end of the scale's row, where the level it names is drawn.
  const int top = LedArea().bottom() + 1 + kTickLength;
  const int w = std::min(ReadoutWidth(), width());
  return QRect(width() - w, top, w, height() - top);
}

QSize CPeakMeterCtrl::minimumSizeHint() const {
  // Four pixels an LED at least, so all of them stay apart and every colour shows.
  const QSize leds(LedCount() * 4, 12);
  if (!scaleShown_) return leds;
  // Room for the readout and the quiet end's label beside it.
  const QFontMetrics fm(ScaleFont());
  const int row = ReadoutWidth() + kLabelGap + fm.horizontalAdvance(DbText(-maximum_));
  return {std::max(leds.width(), row), leds.height() + kTickLength + fm.height()};
}

QSize CPeakMeterCtrl::sizeHint() const {
  const QSize least = minimumSizeHint();
  return {least.width() * 2, least.height()};
}

QString CPeakMeterCtrl::DbText(int db) {
  if (db == INT_MIN) return QStringLiteral("-\u221E");  // silence: below the scale
  return QString::number(db);
}

QString CPeakMeterCtrl::PeakText() const {
  const int peak = ShownPeak();
  return peak < 0 ? QString() : ReadoutText(peak).text();
}

std::vector<CPeakMeterCtrl::ScaleMark> CPeakMeterCtrl::ScaleMarks() const {
  std::vector<ScaleMark> marks;
  if (!scaleShown_) return marks;
  const QRect leds = LedArea();
  const int n = LedCount();
  const int span = n > 0 ? leds.width() / n * n : leds.width();  // the LEDs' own width
  const QFontMetrics fm(ScaleFont());
  const int top = leds.bottom() + 1 + kTickLength;
  const auto label = [&](int x, int db) {
    const int w = fm.horizontalAdvance(DbText(db));
    // Centred on its tick, but never past either end of the LEDs.
    const int left =
        std::clamp(x - w / 2, leds.left(), std::max(leds.left(), leds.left() + span - w));
    return QRect(left, top, w, fm.height());
  };
  for (int db = 0; db >= -maximum_; db -= kMarkStepDb) {
    ScaleMark m;
    m.db = db;
    // Full scale ends the last LED: its tick goes on the LED's last column.
    m.x = leds.left() + std::min(span * (maximum_ + db) / maximum_, span - 1);
    marks.push_back(m);
  }
  // The quiet end is always named and the readout takes the loud end's place; then every 20 dB
  // and every 10 dB, each label that keeps clear of those already placed.
  const auto clearOf = [](const QRect& r) {
    return r.adjusted(-kLabelGap / 2, 0, kLabelGap / 2, 0);
  };
  std::vector<QRect> taken = {ReadoutArea(), clearOf(label(marks.back().x, marks.back().db))};
  marks.back().label = label(marks.back().x, marks.back().db);
  for (const int every : {2 * kMarkStepDb, kMarkStepDb}) {
    for (size_t i = 0; i + 1 < marks.size(); ++i) {
      if (!marks[i].label.isEmpty() || marks[i].db % every != 0) continue;
      const QRect r = label(marks[i].x, marks[i].db);
      if (std::none_of(taken.begin(), taken.end(),
                       [&](const QRect& t) { return t.intersects(clearOf(r)); })) {
        marks[i].label = r;
        taken.push_back(clearOf(r));
      }
    }
  }
  return marks;
}

void CPeakMeterCtrl::SetRange(int lowEnd, int middleEnd, int maximum) {
  lowEnd_ = lowEnd;
  middleEnd_ = middleEnd;
  maximum_ = std::max(1, maximum);
  metrics_.reset();
  readoutTexts_ = nullptr;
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
  readoutPeak_ = maximum_;
  readoutWait_ = 0;
  update();
}

void CPeakMeterCtrl::StartDecayTimer(int periodMs) {
  SetFalling(false);
  periodMs_ = std::max(1, periodMs);
  timerStarted_ = true;
  SetFalling(true);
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
    if (band == 0) {  // a new peak is named at once
      readoutPeak_ = v;
      readoutWait_ = 0;
    }
  }
  // While the meter falls, the feed shows with the next decay tick, at most one period later:
  // the page feeds all its meters at once, and a paint of its own would be one more trip through
  // the window's repaint for every feed. A meter at rest shows it now.
  const bool ticking = falling_;
  if (timerStarted_) SetFalling(true);
  if (!ticking) UpdateLit();
}

void CPeakMeterCtrl::DecayMeter() {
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
  // The readout follows a falling peak every few ticks: digits that changed on every tick could
  // not be read, and each change would be one more repaint. The fall's end is shown at once.
  const int peak = data_.front().peak;
  if (peak != readoutPeak_ && (++readoutWait_ >= kReadoutTicks || !active)) {
    readoutPeak_ = peak;
    readoutWait_ = 0;
  }
  UpdateLit();
  // Nothing left to fall: no idle ticks until the next level arrives.
  if (!active) SetFalling(false);
}

void CPeakMeterCtrl::PaintScale(QPainter& p, const QRegion& dirty) {
  p.setFont(ScaleFont());
  p.setPen(palette().color(QPalette::WindowText));
  const QRect readout = ReadoutArea();
  // A new peak repaints the readout alone, often together with some LEDs; the marks beside it
  // are laid out and drawn only when their part of the row is painted.
  const int rowTop = LedArea().bottom() + 1;
  const QRect row(0, rowTop, width(), height() - rowTop);
  if (!(dirty.intersected(row) - readout).isEmpty()) {
    const int tickTop = row.top();
    for (const ScaleMark& m : ScaleMarks()) {
      p.drawLine(m.x, tickTop, m.x, tickTop + kTickLength - 1);
      if (!m.label.isEmpty()) p.drawText(m.label, Qt::AlignCenter | Qt::TextDontClip, DbText(m.db));
    }
  }
  paintedPeak_ = ShownPeak();
  if (paintedPeak_ < 0) return;
  // Framed, so it reads as a value and not as one more mark of the scale.
  p.drawRect(readout.adjusted(0, 0, -1, -1));
  const QStaticText& text = ReadoutText(paintedPeak_);
  const QSizeF size = text.size();
  p.drawStaticText(QPointF(readout.right() + 1 - kReadoutMargin - size.width(),
                           readout.top() + (readout.height() - size.height()) / 2),
                   text);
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

QRect CPeakMeterCtrl::LedCell(const QRect& client, int band, int i) const {
  const int n = LedCount(), bands = Bands();
  const int w = client.width() / n;
  const int h = client.height() / bands;
  return QRect(client.left() + i * w, client.top() + client.height() % bands + band * h, w, h);
}

void CPeakMeterCtrl::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  const QRect dirty = e->rect();
  p.fillRect(dirty, background_);
  const QRect client = LedArea();
  if (scaleShown_ && dirty.bottom() > client.bottom()) PaintScale(p, e->region());
  const int n = LedCount();
  if (n <= 0 || !dirty.intersects(client)) return;
  const int bands = Bands();
  painted_.assign(static_cast<size_t>(bands), 0);
  for (int b = 0; b < bands; ++b) painted_[static_cast<size_t>(b)] = LitLeds(b);
  for (int b = 0; b < bands; ++b) {
    const int lit = LitLeds(b);
    for (int i = 0; i < n; ++i) {
      QRect r = LedCell(client, b, i);
      if (!r.intersects(dirty)) continue;
      if (n > 1) r.setLeft(r.left() + 1);
      if (bands > 1) r.adjust(0, 1, 0, -1);
      if (off_) {
        p.fillRect(r, kOffFill);
        p.fillRect(r, QBrush(kOffHatch, Qt::BDiagPattern));
      } else {
        p.fillRect(r, LedColor(i, i < lit));
      }
    }
  }
}

}  // namespace dsp::gui
