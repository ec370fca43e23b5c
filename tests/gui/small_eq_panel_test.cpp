// The seven-band thumbnail: its coarse curve, its limits, the hover frame and the click.
#include "widgets/small_eq_panel.h"

#include <QSignalSpy>
#include <QtTest>
#include <cmath>

#include "eq/eq_filter.h"
#include "gui_test_support.h"
#include "panel_test_support.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

class SmallEqPanelTest : public QObject {
  Q_OBJECT
 private slots:
  void CurveIsTheSumOfTenthDecibels() {
    CSmallEqPanel thumb;
    thumb.resize(304, 124);  // a 300 x 120 plot inside the margins
    QCOMPARE(thumb.CombinedDb(20), 0.0);
    thumb.SetBandGain(5, 6.0f);    // 1000 Hz
    thumb.SetBandGain(2, -20.0f);  // limited to -15 dB
    QCOMPARE(thumb.BandAt(2).gain, -15.0f);
    thumb.SetBandFrequency(0, 5.0f);  // limited to 20 Hz
    QCOMPARE(thumb.BandAt(0).frequency, 20.0f);
    thumb.SetBandFrequency(0, 0.0f);  // ignored
    QCOMPARE(thumb.BandAt(0).frequency, 20.0f);
    thumb.SetBandQ(4, 0.0f);  // ignored: no filter has a zero Q
    QCOMPARE(thumb.BandAt(4).q, 1.414f);
    // Every point of the sum is a whole number of tenths, and the 1 kHz boost shows near 1 kHz.
    double peak = -100;
    int peakAt = -1;
    for (int u = 0; u < CSmallEqPanel::kPoints; ++u) {
      const double v = thumb.CombinedDb(u);
      QVERIFY(std::fabs(v * 10 - std::round(v * 10)) < 1e-6);
      if (v > peak) peak = v, peakAt = u;
    }
    const double f = std::pow(10.0, 1.0 + peakAt * 3.4 / CSmallEqPanel::kPoints);
    QVERIFY2(f > 700 && f < 1400, qPrintable(QString::number(f)));
    QVERIFY(peak > 5.0 && peak < 6.5);
  }

  void HoverFrameAndClick() {
    CSmallEqPanel thumb;
    thumb.resize(160, 60);
    QSignalSpy clicked(&thumb, &CSmallEqPanel::Clicked);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&thumb, &enter);
    QVERIFY(thumb.Framed());
    QCOMPARE(QColor(thumb.grab().toImage().pixel(0, 30)), QColor(0, 255, 255));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&thumb, &leave);
    QVERIFY(!thumb.Framed());
    QVERIFY(QColor(thumb.grab().toImage().pixel(0, 30)) != QColor(0, 255, 255));
    Press(&thumb, Qt::LeftButton, QPointF(20, 20));
    Release(&thumb, Qt::LeftButton, QPointF(20, 20));
    QCOMPARE(clicked.count(), 1);
  }
};

DSP_GUI_TEST(SmallEqPanelTest, "small_eq_panel_test");
#include "small_eq_panel_test.moc"
