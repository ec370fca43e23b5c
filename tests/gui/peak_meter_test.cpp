// The LED level meter: levels, colours of the LEDs, the decay sequence after one feed, the dB
// scale and the peak readout, and repaints only when what is shown changes.
#include <QtTest>
#include <climits>
#include <map>

#include "gui_test_support.h"
#include "widgets/peak_meter_ctrl.h"

using namespace dsp::gui;

namespace {

// Set up as the microphone page does: one bar of 15 LEDs on the page background.
void AsOnThePage(CPeakMeterCtrl& m) {
  m.SetBands(1);
  m.SetLeds(15);
  m.SetHorizontal(true);
  m.SetBackground(QColor(240, 250, 255));
}

// A decay period no test outlives: the tests tick the meter themselves, so a timer firing in
// the middle of a check cannot move the level under it.
constexpr int kTestTicks = 3600 * 1000;

// Lets a new meter's full bar fall away, so the next feed sets its peak.
void Emptied(CPeakMeterCtrl& m) {
  m.StartDecayTimer(kTestTicks);
  for (int tick = 0; m.DecayRunning() && tick < 100; ++tick) m.DecayMeter();
}

// Counts the paints a widget receives.
class PaintCounter final : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace

class PeakMeterTest : public QObject {
  Q_OBJECT
 private slots:
  void LevelsAreLimitedAndLightLeds() {
    struct Case {
      int fed, level, lit;
    };
    const Case cases[] = {{200, 60, 15}, {-5, 0, 0}, {30, 30, 7}, {59, 59, 14}, {4, 4, 1}};
    for (const Case& c : cases) {
      CPeakMeterCtrl m;
      AsOnThePage(m);
      const int v[] = {c.fed};
      m.SetMeterData(v, 0);
      QCOMPARE(m.Band(0).level, c.level);
      QCOMPARE(m.LitLeds(0), c.lit);
    }
    // 10 green, 2 yellow, 3 red.
    CPeakMeterCtrl m;
    AsOnThePage(m);
    QCOMPARE(m.LedColor(9, true), QColor(0, 255, 0));
    QCOMPARE(m.LedColor(10, true), QColor(255, 255, 0));
    QCOMPARE(m.LedColor(11, true), QColor(255, 255, 0));
    QCOMPARE(m.LedColor(12, true), QColor(255, 0, 0));
    QCOMPARE(m.LedColor(12, false), QColor(60, 2, 2));
    QCOMPARE(m.LedColor(0, false), QColor(2, 60, 2));

    // Painted: a level of 30 lights seven green LEDs, the rest stay dark.
    m.resize(150, 10);
    const int v[] = {30};
    m.SetMeterData(v, 0);
    const QImage img = m.grab().toImage();
    QCOMPARE(QColor(img.pixel(6 * 10 + 5, 5)), QColor(0, 255, 0));
    QCOMPARE(QColor(img.pixel(7 * 10 + 5, 5)), QColor(2, 60, 2));
    QCOMPARE(QColor(img.pixel(14 * 10 + 5, 5)), QColor(60, 2, 2));
    QCOMPARE(QColor(img.pixel(0, 5)), QColor(240, 250, 255));  // the gap left of each LED
  }

  // Switched off, every LED is hatched grey whatever the level: not the dark LEDs of silence.
  // Switched on again, the kept level shows.
  void OffIsDrawnApartFromSilence() {
    CPeakMeterCtrl m;
    AsOnThePage(m);
    m.resize(150, 10);
    const int v[] = {30};
    m.SetMeterData(v, 0);
    m.SetOff(true);
    const QColor ledColours[] = {QColor(0, 255, 0), QColor(255, 255, 0), QColor(255, 0, 0),
                                 QColor(2, 60, 2),  QColor(60, 60, 2),   QColor(60, 2, 2)};
    QImage img = m.grab().toImage();
    for (int led = 0; led < 15; ++led) {
      for (int y = 0; y < 10; ++y) {
        const QColor c(img.pixel(led * 10 + 5, y));
        QVERIFY2(c.red() == c.green() && c.green() == c.blue(),
                 qPrintable(QStringLiteral("LED %1 row %2: %3").arg(led).arg(y).arg(c.name())));
        for (const QColor& lit : ledColours) QVERIFY(c != lit);
      }
    }
    m.SetOff(false);
    img = m.grab().toImage();
    QCOMPARE(QColor(img.pixel(6 * 10 + 5, 5)), QColor(0, 255, 0));
    QCOMPARE(QColor(img.pixel(7 * 10 + 5, 5)), QColor(2, 60, 2));
  }

  void StartsFullAndDecaysAfterAFeed() {
    CPeakMeterCtrl m;
    AsOnThePage(m);
    QCOMPARE(m.Band(0).level, 60);  // a new meter starts full
    m.StartDecayTimer(50);
    const int v[] = {60};
    m.SetMeterData(v, 0);
    int ticks = 0;
    std::vector<int> peaks;
    while (m.DecayRunning() && ticks < 100) {
      m.DecayMeter();
      ++ticks;
      peaks.push_back(m.Band(0).peak);
      if (ticks == 15) QCOMPARE(m.Band(0).level, 0);
      if (ticks == 14) QCOMPARE(m.Band(0).level, 4);
    }
    // The peak is held for 9 ticks, then falls by 2 a tick; the timer stops on the tick after
    // everything reached 0.
    QCOMPARE(peaks[8], 60);
    QCOMPARE(peaks[9], 58);
    QCOMPARE(peaks[10], 56);
    QCOMPARE(peaks[38], 0);
    QCOMPARE(ticks, 40);
    QVERIFY(!m.DecayRunning());
    // The next feed starts the timer again.
    const int w[] = {20};
    m.SetMeterData(w, 0);
    QVERIFY(m.DecayRunning());
    QCOMPARE(m.Band(0).peak, 20);
    QCOMPARE(m.Band(0).hold, 10);
  }

  // The readout names the held peak in dB below full scale (60 is 0 dB, one dB a step).
  void PeakReadoutInDecibels() {
    struct Case {
      int fed;
      const char* text;
    };
    const Case cases[] = {{60, "0 dB"}, {200, "0 dB"}, {48, "-12 dB"}, {1, "-59 dB"}};
    for (const Case& c : cases) {
      CPeakMeterCtrl m;
      AsOnThePage(m);
      m.SetScaleShown(true);
      Emptied(m);
      QCOMPARE(m.PeakText(), QStringLiteral("-\u221E dB"));  // silence
      const int v[] = {c.fed};
      m.SetMeterData(v, 0);
      QCOMPARE(m.PeakText(), QString::fromUtf8(c.text));
      // A lower level later leaves the held peak on show.
      const int low[] = {c.fed / 2};
      m.SetMeterData(low, 0);
      QCOMPARE(m.PeakText(), QString::fromUtf8(c.text));
      m.SetOff(true);
      QVERIFY(m.PeakText().isEmpty());
    }
  }

  // While the peak falls (2 dB a tick after its hold) the readout steps after it every fifth
  // tick, so the digits stay readable; a new peak shows at once, and so does the fall's end.
  void ReadoutFollowsAFallingPeakInReadableSteps() {
    CPeakMeterCtrl m;
    AsOnThePage(m);
    m.SetScaleShown(true);
    Emptied(m);
    const int full[] = {60};
    m.SetMeterData(full, 0);
    // tick -> readout: the peak is 60 - 2 * (tick - 9) from tick 10 on, and 0 from tick 39.
    const std::map<int, const char*> steps = {
        {1, "0 dB"},    {13, "0 dB"},   {14, "-10 dB"}, {18, "-10 dB"}, {19, "-20 dB"},
        {24, "-30 dB"}, {29, "-40 dB"}, {34, "-50 dB"}, {38, "-50 dB"}, {39, "-\u221E dB"}};
    for (int tick = 1; tick <= 39; ++tick) {
      m.DecayMeter();
      if (const auto it = steps.find(tick); it != steps.end())
        QVERIFY2(m.PeakText() == QString::fromUtf8(it->second), qPrintable(QString::number(tick)));
    }
    // A new peak in the middle of a fall is named at once.
    m.SetMeterData(full, 0);
    for (int tick = 1; tick <= 16; ++tick) m.DecayMeter();  // peak 46, readout 50 ("-10 dB")
    QCOMPARE(m.PeakText(), QStringLiteral("-10 dB"));
    const int higher[] = {52};
    m.SetMeterData(higher, 0);
    QCOMPARE(m.PeakText(), QStringLiteral("-8 dB"));
  }

  // The readout's texts are laid out once for all meters of one font: a meter with a larger
  // font shows its own, larger text, whichever meter painted first.
  void ReadoutTextsFollowEachMetersFont() {
    const auto inkWidth = [](int pixelSize) {
      CPeakMeterCtrl m;
      AsOnThePage(m);
      QFont f = m.font();
      f.setPixelSize(pixelSize);
      m.setFont(f);
      m.SetScaleShown(true);
      m.resize(400, m.sizeHint().height());
      Emptied(m);
      const int v[] = {48};
      m.SetMeterData(v, 0);
      const QImage img = m.grab().toImage();
      // The text's extent inside the readout's frame.
      const QRect inside = m.ReadoutArea().adjusted(1, 1, -2, -2);
      int left = INT_MAX, right = -1;
      for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
          if (QColor(img.pixel(x, y)) != QColor(240, 250, 255)) {
            left = std::min(left, x);
            right = std::max(right, x);
          }
      return right - left + 1;
    };
    const int small = inkWidth(10), large = inkWidth(20), smallAgain = inkWidth(10);
    QVERIFY2(large > small * 3 / 2, qPrintable(QStringLiteral("%1 / %2").arg(large).arg(small)));
    QCOMPARE(smallAgain, small);
  }

  // Every 10 dB has a tick; labels stay inside the LEDs' width, clear of each other and of the
  // peak readout at the loud end; the quiet end is labelled; the -20 dB tick is where the green
  // LEDs end (level 40).
  void ScaleMarksFitAndLineUpWithTheLeds() {
    for (const int width : {0, 150, 400}) {
      CPeakMeterCtrl m;
      AsOnThePage(m);
      m.SetScaleShown(true);
      m.resize(std::max(width, m.minimumSizeHint().width()), m.sizeHint().height());
      const QRect leds = m.LedArea(), readout = m.ReadoutArea();
      QVERIFY(leds.height() >= 8);
      QVERIFY(!readout.intersects(leds));
      QVERIFY(m.rect().contains(readout));
      const auto marks = m.ScaleMarks();
      QCOMPARE(int(marks.size()), 7);
      QRect previous = readout;
      int labelled = 0;
      for (size_t i = 0; i < marks.size(); ++i) {
        QCOMPARE(marks[i].db, -10 * int(i));
        if (i > 0) QVERIFY(marks[i].x < marks[i - 1].x);
        const QRect& label = marks[i].label;
        if (label.isEmpty()) continue;
        ++labelled;
        QVERIFY2(label.left() >= 0 && label.right() <= leds.right() && label.bottom() < m.height(),
                 qPrintable(QStringLiteral("%1 dB at width %2").arg(marks[i].db).arg(m.width())));
        QVERIFY(label.right() < previous.left());  // apart, in order, left of the readout
        previous = label;
      }
      QVERIFY(!marks.back().label.isEmpty());
      QCOMPARE(marks.back().x, 0);
      if (width >= 150) QVERIFY(labelled >= 4);
      const int full[] = {60};
      m.SetMeterData(full, 0);
      const QImage img = m.grab().toImage();
      const int x20 = marks[2].x, y = leds.center().y();
      QCOMPARE(QColor(img.pixel(x20 - 1, y)), QColor(0, 255, 0));
      QCOMPARE(QColor(img.pixel(x20 + 2, y)), QColor(255, 255, 0));
      // The readout is painted; switched off it is blank.
      const auto inked = [&](const QImage& shot) {
        const QRect r = m.ReadoutArea();
        for (int py = r.top(); py <= r.bottom(); ++py)
          for (int px = r.left(); px <= r.right(); ++px)
            if (QColor(shot.pixel(px, py)) != QColor(240, 250, 255)) return true;
        return false;
      };
      QVERIFY(inked(img));
      m.SetOff(true);
      QVERIFY(!inked(m.grab().toImage()));
    }
  }

  // A meter at rest shows a feed at once; a falling one with its next decay tick. A tick that
  // changes neither the lit LEDs nor the readout paints nothing.
  void RepaintsOnlyWhatChanged() {
    CPeakMeterCtrl m;
    AsOnThePage(m);
    m.SetScaleShown(true);
    m.resize(300, m.sizeHint().height());
    Emptied(m);
    m.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    PaintCounter counter;
    m.installEventFilter(&counter);
    const auto settle = [] {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    };
    settle();
    counter.paints = 0;
    QVERIFY(!m.DecayRunning());
    const int a[] = {41}, b[] = {42}, c[] = {48};  // 41 and 42 light ten LEDs, 48 twelve
    m.SetMeterData(a, 0);
    QTRY_COMPARE(counter.paints, 1);  // at rest: at once
    QVERIFY(m.DecayRunning());
    m.SetMeterData(b, 0);
    settle();
    QCOMPARE(counter.paints, 1);  // falling: not before the tick
    m.DecayMeter();               // level 38 (nine LEDs), peak 42 held
    settle();
    QCOMPARE(counter.paints, 2);
    m.SetMeterData(b, 0);
    m.DecayMeter();  // level 38 again, the same peak: nothing to paint
    settle();
    QCOMPARE(counter.paints, 2);
    m.SetMeterData(c, 0);
    m.DecayMeter();  // level 44 (eleven LEDs), a new peak
    settle();
    QCOMPARE(counter.paints, 3);
    QCOMPARE(m.LitLeds(0), 11);
  }

  // Only the LEDs that changed and the readout are painted again: after feeds and decay ticks,
  // what the window holds equals a whole new paint of the meter.
  void PartialRepaintsAddUpToTheWholeMeter() {
    for (const int bands : {1, 2}) {
      CPeakMeterCtrl m;
      AsOnThePage(m);
      m.SetBands(bands);
      m.SetScaleShown(bands == 1);
      m.resize(300, m.sizeHint().height() + 10);
      Emptied(m);
      m.show();
      QVERIFY(QTest::qWaitForWindowExposed(&m));
      const auto onScreen = [&m] {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return QGuiApplication::primaryScreen()->grabWindow(m.winId()).toImage().convertToFormat(
            QImage::Format_RGB32);
      };
      const int feeds[][2] = {{44, 10}, {12, 60}, {59, 0}, {3, 31}, {0, 0}, {60, 60}};
      for (const auto& f : feeds) {
        // A meter at rest shows a feed at once, a falling one with the next tick (the first
        // band's feed sets it falling).
        bool waits = false;
        for (int band = 0; band < bands; ++band) {
          waits = waits || m.DecayRunning();
          m.SetMeterData(f, band);
        }
        if (waits) m.DecayMeter();
        for (int tick = 0; tick < 3; ++tick) {
          const QImage shown = onScreen();
          const QImage whole = m.grab().toImage().convertToFormat(QImage::Format_RGB32);
          QVERIFY2(shown == whole, qPrintable(QStringLiteral("%1 band(s), after %2/%3, tick %4")
                                                  .arg(bands)
                                                  .arg(f[0])
                                                  .arg(f[1])
                                                  .arg(tick)));
          m.DecayMeter();
        }
      }
    }
  }
};

DSP_GUI_TEST(PeakMeterTest, "peak_meter_test");
#include "peak_meter_test.moc"
