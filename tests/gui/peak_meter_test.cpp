// The LED level meter: levels, colours of the LEDs, and the decay sequence after one feed.
#include <QtTest>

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
};

DSP_GUI_TEST(PeakMeterTest, "peak_meter_test");
#include "peak_meter_test.moc"
