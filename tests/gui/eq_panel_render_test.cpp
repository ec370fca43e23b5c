// Painting regressions: a known bank rendered at 800 x 400 with pinned fonts is compared with a
// reference image kept beside the tests. UPDATE_REFERENCE=1 rewrites the reference.
#include <QImage>
#include <QtTest>
#include <cstdlib>

#include "gui_test_support.h"
#include "widgets/eq_panel.h"

using namespace dsp;
using namespace dsp::gui;

namespace {

const QString kReference = QStringLiteral(DSP_SOURCE_DIR "/tests/gui/eq_panel_reference.png");

QImage RenderKnownBank() {
  CEqPanel panel;
  panel.resize(800, 400);
  const QString pinned = QStringLiteral("WenQuanYi Micro Hei");
  panel.SetFonts({pinned, pinned, pinned});
  panel.SetupBank(0);
  panel.SetBandGain(2, 6.0f);
  panel.SetBandGain(5, -9.0f);
  panel.SetBandQ(5, 4.0f);
  panel.SetBandType(12, kEqHighShelf);
  panel.SetBandGain(12, 4.5f);
  panel.SetBandType(0, kEqHighPass);
  panel.SetBandFrequency(0, 40.0f);
  panel.Select(5);
  return panel.Render().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

class EqPanelRenderTest : public QObject {
  Q_OBJECT
 private slots:
  void MatchesReference() {
    const QImage image = RenderKnownBank();
    QCOMPARE(image.size(), QSize(800, 400));
    if (qEnvironmentVariableIntValue("UPDATE_REFERENCE") == 1) {
      QVERIFY(image.save(kReference));
      QSKIP("reference written");
    }
    QImage reference(kReference);
    QVERIFY2(!reference.isNull(), "missing reference image; run with UPDATE_REFERENCE=1");
    reference = reference.convertToFormat(QImage::Format_RGB32);
    QCOMPARE(reference.size(), image.size());
    // Antialiasing and font rasterisation may differ by a few levels between library builds;
    // a moved curve, handle or label changes far more pixels by far more.
    int differing = 0;
    for (int y = 0; y < image.height(); ++y) {
      const QRgb* a = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      const QRgb* b = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        const int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                std::abs(qBlue(a[x]) - qBlue(b[x]))});
        if (d > 24) ++differing;
      }
    }
    QVERIFY2(differing <= image.width() * image.height() / 500,
             qPrintable(QStringLiteral("%1 pixels differ").arg(differing)));
  }

  void BrokenRecordStillDrawsTheCurve() {
    CEqPanel panel;
    panel.resize(400, 200);
    panel.SetupBank(0);
    EqBand& b = panel.Model().MutableBand(3);
    b.q = 0;  // as a record with Q code 0 loads
    panel.ComputeBandCurve(3);
    panel.Select(3);
    const QImage image = panel.Render();
    int curvePixels = 0;
    for (int x = 40; x < 390; ++x)
      for (int y = 18; y < 180; ++y) curvePixels += image.pixel(x, y) == qRgb(0, 200, 255);
    QVERIFY(curvePixels > 100);
  }

  void BypassAndSelectionChangeThePicture() {
    CEqPanel panel;
    panel.resize(400, 200);
    panel.SetupBank(6);
    const QImage plain = panel.Render();
    panel.SetBypass(true);
    const QImage bypass = panel.Render();
    QVERIFY(plain != bypass);
    // The "BYPASS" text is white over the middle of the panel.
    bool white = false;
    for (int x = 100; x < 300 && !white; ++x)
      for (int y = 80; y < 120 && !white; ++y) white = bypass.pixel(x, y) == qRgb(255, 255, 255);
    QVERIFY(white);
  }
};

DSP_GUI_TEST(EqPanelRenderTest, "eq_panel_render_test");
#include "eq_panel_render_test.moc"
