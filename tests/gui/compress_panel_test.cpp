// The compressor's transfer curve. At 540 x 429 the plot is 480 x 384 pixels, so an input level v
// lies at x = (v + 90) * 5 + 40 and an output level u at y = |u - 6| * 4 + 20: the expected
// corners below are worked out by hand from that mapping.
#include <QImage>
#include <QtTest>

#include "gui_test_support.h"
#include "reference_image.h"
#include "widgets/compress_panel_plus.h"

using namespace dsp::gui;
using dsp::gui::test::kPinnedFont;

namespace {

const QString kReference = QStringLiteral(DSP_SOURCE_DIR "/tests/gui/compress_panel_reference.png");

// As the compressor page sets it up.
void PageSetup(CCompressPanelPlus& panel) {
  panel.resize(540, 429);
  panel.SetFonts({kPinnedFont, kPinnedFont});
  panel.SetKnee(-90);
  panel.SetLowerSlope(1);
}

bool CurveColoured(const QImage& image, double x, double y) {
  // The curve (0, 207, 255) lies under the translucent grey band; anything close to it counts.
  for (int dy = -1; dy <= 1; ++dy) {
    const QRgb c = image.pixel(static_cast<int>(x), static_cast<int>(y) + dy);
    if (qBlue(c) > 180 && qGreen(c) > 150 && qRed(c) < 70) return true;
  }
  return false;
}

int CountExact(const QImage& image, QRgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == colour;
  return n;
}

}  // namespace

class CompressPanelTest : public QObject {
  Q_OBJECT
 private slots:
  void CornersFollowTheLevelMapping_data() {
    QTest::addColumn<double>("threshold");
    QTest::addColumn<double>("knee");
    QTest::addColumn<double>("slope");
    QTest::addColumn<QList<QPointF>>("corners");
    // Ratio 1:1 from -60 dB: one straight diagonal from the lower left to the upper right.
    QTest::newRow("T-60 1:1") << -60.0 << -90.0 << 1.0
                              << QList<QPointF>{{40, 404}, {40, 404}, {190, 284}, {520, 20}};
    // Ratio 30:1 from -15 dB: above the threshold the curve rises 84/30 pixels over 105.
    QTest::newRow("T-15 30:1") << -15.0 << -90.0 << 1.0 / 30
                               << QList<QPointF>{{40, 404}, {40, 404}, {415, 104}, {520, 101.2}};
    // The control's own start values (knee -5), before a page sets it up.
    QTest::newRow("start") << -15.0 << -5.0 << 1.0
                           << QList<QPointF>{{40, 404}, {465, 64}, {415, 104}, {520, 20}};
  }
  void CornersFollowTheLevelMapping() {
    QFETCH(double, threshold);
    QFETCH(double, knee);
    QFETCH(double, slope);
    QFETCH(QList<QPointF>, corners);
    CCompressPanelPlus panel;
    PageSetup(panel);
    panel.SetKnee(knee);
    panel.SetThreshold(threshold);
    panel.SetUpperSlope(slope);
    const auto points = panel.CurvePoints();
    for (int i = 0; i < 4; ++i) {
      QVERIFY2(
          std::abs(points[i].x() - corners[i].x()) < 1e-9 &&
              std::abs(points[i].y() - corners[i].y()) < 1e-9,
          qPrintable(
              QStringLiteral("corner %1 at %2,%3").arg(i).arg(points[i].x()).arg(points[i].y())));
    }
  }

  void PaintedCurveFollowsTheRatio() {
    CCompressPanelPlus panel;
    PageSetup(panel);
    panel.SetThreshold(-60);
    panel.SetUpperSlope(1);
    QImage image = panel.Render();
    for (double v : {-80.0, -50.0, -20.0, 0.0}) {
      const double x = (v + 90) * 5 + 40, y = std::abs(v - 6) * 4 + 20;
      QVERIFY2(CurveColoured(image, x, y),
               qPrintable(QStringLiteral("diagonal missing at %1 dB").arg(v)));
    }
    // The threshold dot is red.
    const QRgb dot = image.pixel(190, 284);
    QVERIFY(qRed(dot) > 150 && qGreen(dot) < 90);

    panel.SetThreshold(-15);
    panel.SetUpperSlope(1.0 / 30);
    image = panel.Render();
    // At 0 dB in the curve runs nearly level, just above the threshold's output (y 104).
    QVERIFY(CurveColoured(image, 490, 102));
    QVERIFY(!CurveColoured(image, 490, 44));
  }

  void OffShowsOnlyWhileInactive() {
    CCompressPanelPlus panel;
    PageSetup(panel);
    const QRgb off = qRgb(0, 150, 255);
    QVERIFY(CountExact(panel.Render(), off) > 50);
    panel.SetActive(true);
    QCOMPARE(CountExact(panel.Render(), off), 0);
  }

  void GridIsCachedPerSize() {
    CCompressPanelPlus panel;
    PageSetup(panel);
    panel.SetActive(true);
    // Knee and threshold at +6 dB with a level lower slope: curve and band lie on the top line.
    panel.SetKnee(6);
    panel.SetLowerSlope(0);
    panel.SetThreshold(6);
    QImage image = panel.Render();
    // A horizontal grid line at 0 dB (y 44) and a vertical one at -70 dB (x 140), in green.
    QCOMPARE(image.pixel(100, 44), qRgb(0, 110, 0));
    QCOMPARE(image.pixel(140, 300), qRgb(0, 110, 0));
    panel.resize(300, 237);  // plot 240 x 192: -70 dB now at x 90, 0 dB at y 32
    image = panel.Render();
    QCOMPARE(image.pixel(90, 150), qRgb(0, 110, 0));
    QCOMPARE(image.pixel(70, 32), qRgb(0, 110, 0));
  }

  // Every grid label inside the panel and clear of the others, down to the smallest panel, where
  // lines closer than a label is high or wide lose their labels: the two "-90dB" labels meet at
  // the plot's corner, and only the output level's stays.
  void GridLabelsNeitherClipNorOverlap() {
    for (QSize size : {QSize(240, 180), QSize(420, 300), QSize(700, 260)}) {
      CCompressPanelPlus panel;
      panel.resize(size);
      const std::vector<PaintedText> texts = panel.Texts();
      QStringList names;
      for (size_t i = 0; i < texts.size(); ++i) {
        names << texts[i].text;
        QVERIFY2(panel.rect().contains(texts[i].rect), qPrintable(texts[i].text));
        for (size_t j = i + 1; j < texts.size(); ++j)
          QVERIFY2(!texts[i].rect.intersects(texts[j].rect),
                   qPrintable(texts[i].text + " / " + texts[j].text));
      }
      QCOMPARE(names.count("-90dB"), 1);
      QVERIFY(names.contains("0dB"));
      // Where the plot is large enough both axes label -50 dB and -10 dB.
      if (size.width() >= 420 && size.height() >= 300) {
        QCOMPARE(names.count("-50dB"), 2);
        QCOMPARE(names.count("-10dB"), 2);
      }
    }
  }

  void MatchesReference() {
    CCompressPanelPlus panel;
    PageSetup(panel);
    panel.SetThreshold(-20);
    panel.SetUpperSlope(1.0 / 4);
    const QString problem = dsp::gui::test::CompareWithReference(panel.Render(), kReference);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
  }
};

DSP_GUI_TEST(CompressPanelTest, "compress_panel_test");
#include "compress_panel_test.moc"
