// The delay panel. At 626 x 265 the plot runs from x 78 to 608 for 0..106 ms, so a value v has its
// marker's left edge at 78 + 5 v, and the rows are 30 pixels high from y 5: the positions below
// are worked out by hand from that.
#include "widgets/delay_panel.h"

#include <QImage>
#include <QSignalSpy>
#include <QtTest>

#include "gui_test_support.h"
#include "panel_test_support.h"
#include "reference_image.h"

using namespace dsp::gui;
using namespace dsp::gui::test;

namespace {

const QString kReference = QStringLiteral(DSP_SOURCE_DIR "/tests/gui/delay_panel_reference.png");
constexpr double kMarkerHalf = 5.5;  // the built-in marker is 11 pixels wide

void Setup(CDelayPanel& panel) {
  panel.resize(626, 265);
  panel.SetFonts({kPinnedFont});
  for (int k = 0; k < CDelayPanel::kRows; ++k) panel.SetValue(k, 10 + 10 * k);
}

QPointF MarkerCentre(int row, double ms) {
  return {78 + 5 * ms + kMarkerHalf, 30.0 * row + 5 + 15};
}

}  // namespace

class DelayPanelTest : public QObject {
  Q_OBJECT
 private slots:
  void Geometry() {
    CDelayPanel panel;
    Setup(panel);
    QCOMPARE(panel.Marker().width(), 11);
    QCOMPARE(panel.Plot(), QRectF(78, 5, 530, 240));
    QCOMPARE(panel.MarkerX(0), 78.0);
    QCOMPARE(panel.MarkerX(100), 578.0);
    QCOMPARE(panel.RowTop(3), 95);
    QVERIFY(std::abs(panel.ValueAt(0, 78 + 5 * 42.3) - 42.3) < 1e-9);
  }

  void PressPicksWithinFifteenPixels_data() {
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<int>("picked");
    QTest::newRow("on the marker") << QPointF(0, 0) << 2;
    QTest::newRow("15 right") << QPointF(15, 0) << 2;
    QTest::newRow("15 left") << QPointF(-15, 0) << 2;
    QTest::newRow("16 right") << QPointF(16, 0) << -1;
    QTest::newRow("15 below") << QPointF(0, 15) << 2;
    QTest::newRow("16 above") << QPointF(0, -16) << -1;
  }
  void PressPicksWithinFifteenPixels() {
    QFETCH(QPointF, offset);
    QFETCH(int, picked);
    CDelayPanel panel;
    Setup(panel);
    Press(&panel, Qt::LeftButton, MarkerCentre(2, 30) + offset);
    QCOMPARE(panel.Selected(), picked);
    QCOMPARE(panel.Dragging(), picked >= 0);
    Release(&panel, Qt::LeftButton, MarkerCentre(2, 30) + offset);
    QVERIFY(!panel.Dragging());
  }

  void DragReportsTheHeldValue_data() {
    QTest::addColumn<double>("pointerX");
    QTest::addColumn<double>("value");
    QTest::newRow("to 50 ms") << 78 + 5 * 50 + kMarkerHalf << 50.0;
    QTest::newRow("beyond the right end") << 2000.0 << 100.0;
    QTest::newRow("beyond the left end") << -50.0 << 1.5;
  }
  void DragReportsTheHeldValue() {
    QFETCH(double, pointerX);
    QFETCH(double, value);
    CDelayPanel panel;
    Setup(panel);
    QSignalSpy dragged(&panel, &CDelayPanel::ValueDragged);
    const QPointF start = MarkerCentre(2, 30);
    Press(&panel, Qt::LeftButton, start);
    QCOMPARE(dragged.count(), 0);  // a press alone changes nothing
    Move(&panel, QPointF(pointerX, start.y()), Qt::LeftButton);
    Release(&panel, Qt::LeftButton, QPointF(pointerX, start.y()));
    QCOMPARE(dragged.count(), 1);
    QCOMPARE(dragged.at(0).at(0).toInt(), 2);
    QVERIFY(std::abs(dragged.at(0).at(1).toDouble() - value) < 1e-9);
    QVERIFY(std::abs(panel.Value(2) - value) < 1e-9);
    // Moving after the release drags nothing.
    Move(&panel, start);
    QCOMPARE(dragged.count(), 1);
  }

  void SetValueKeepsToTheLimits() {
    CDelayPanel panel;
    QCOMPARE(panel.Value(0), 0.0);  // until the page sets it
    QCOMPARE(panel.SetValue(0, 0.5), 1.5);
    QCOMPARE(panel.SetValue(0, 250), 100.0);
    QCOMPARE(panel.SetValue(0, std::nan("")), 1.5);
  }

  void MarkersAndLabelsInRowColours() {
    CDelayPanel panel;
    Setup(panel);
    const QImage image = panel.Render();
    // Inside row 4's marker (value 50: x 328..338, drawn from the row's top), its colour.
    const QPointF at = panel.MarkerPosition(4);
    QCOMPARE(image.pixel(static_cast<int>(at.x()) + 5, static_cast<int>(at.y()) + 4),
             qRgb(235, 142, 85));
    // The outer lines at the plot's top and bottom are grey, the inner ones dark.
    QCOMPARE(image.pixel(90, 5), qRgb(128, 128, 128));
    QCOMPARE(image.pixel(90, 35), qRgb(64, 64, 64));
    QCOMPARE(image.pixel(90, 245), qRgb(128, 128, 128));
  }

  void MatchesReference() {
    CDelayPanel panel;
    Setup(panel);
    const double values[CDelayPanel::kRows] = {1.5, 10, 25.5, 40, 55, 70, 85, 100};
    for (int k = 0; k < CDelayPanel::kRows; ++k) panel.SetValue(k, values[k]);
    Press(&panel, Qt::LeftButton, MarkerCentre(3, 40));
    Release(&panel, Qt::LeftButton, MarkerCentre(3, 40));
    QCOMPARE(panel.Selected(), 3);
    const QString problem = CompareWithReference(panel.Render(), kReference);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
  }
};

DSP_GUI_TEST(DelayPanelTest, "delay_panel_test");
#include "delay_panel_test.moc"
