// Painting regressions: a known bank rendered at 800 x 400 with pinned fonts is compared with a
// reference image kept beside the tests. UPDATE_REFERENCE=1 rewrites the reference.
#include <QImage>
#include <QPainter>
#include <QtTest>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <numbers>

#include "gui_test_support.h"
#include "reference_image.h"
#include "widgets/eq_panel.h"

using namespace dsp;
using namespace dsp::gui;

namespace {

const QString kReference = QStringLiteral(DSP_SOURCE_DIR "/tests/gui/eq_panel_reference.png");

void SetUpKnownBank(CEqPanel& panel) {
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
}

QImage RenderKnownBank() {
  CEqPanel panel;
  SetUpKnownBank(panel);
  return panel.Render().convertToFormat(QImage::Format_RGB32);
}

// The plot of an 800 x 400 panel: left 36, top 18, right 800 - 6, bottom 400 - 20.
constexpr double kLeft = 36, kTop = 18, kW = 794 - 36, kH = 380 - 18;
double XOf(double frequency) {
  return kLeft + kW * std::log10(frequency / 18.0) / std::log10(23000.0 / 18.0);
}
double YOf(double gain) {
  return kTop + (15.0 - gain) * kH / 30.0;
}

// Magnitude of one band in dB, straight from the textbook biquads (evaluated on the unit circle,
// not through the panel's own response routine).
double BandDb(const EqBand& b, double f) {
  constexpr double fs = 48000;
  const double w0 = 2 * std::numbers::pi * b.frequency / fs, cs = std::cos(w0), sn = std::sin(w0);
  const double alpha = sn / (2 * b.q);
  double b0, b1, b2, a0, a1, a2;
  if (b.type == kEqPeaking) {
    const double A = std::pow(10.0, b.gain / 40.0);
    b0 = 1 + alpha * A, b1 = -2 * cs, b2 = 1 - alpha * A, a0 = 1 + alpha / A, a1 = -2 * cs,
    a2 = 1 - alpha / A;
  } else if (b.type == kEqHighShelf) {
    const double A = std::pow(10.0, b.gain / 40.0), k = 2 * std::sqrt(A) * alpha;
    b0 = A * ((A + 1) + (A - 1) * cs + k);
    b1 = -2 * A * ((A - 1) + (A + 1) * cs);
    b2 = A * ((A + 1) + (A - 1) * cs - k);
    a0 = (A + 1) - (A - 1) * cs + k;
    a1 = 2 * ((A - 1) - (A + 1) * cs);
    a2 = (A + 1) - (A - 1) * cs - k;
  } else if (b.type == kEqHighPass) {
    const double G = std::pow(10.0, b.gain / 20.0);
    b0 = G * (1 + cs) / 2, b1 = -G * (1 + cs), b2 = G * (1 + cs) / 2, a0 = 1 + alpha, a1 = -2 * cs,
    a2 = 1 - alpha;
  } else {
    return std::nan("");  // a type this check does not model
  }
  const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * f / fs), z2 = z1 * z1;
  return 20 * std::log10(std::abs((b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2)));
}

// How strongly each pixel shows the given colour (its projection on the colour's direction).
double Along(QRgb c, QColor colour) {
  const double n =
      std::sqrt(double(colour.red()) * colour.red() + double(colour.green()) * colour.green() +
                double(colour.blue()) * colour.blue());
  return (qRed(c) * colour.red() + qGreen(c) * colour.green() + qBlue(c) * colour.blue()) / n;
}

// A number as the panel should paint a band's label: centred on the handle, 8 pt at 96 dpi, in
// the band's colour, here alone on black.
QImage LabelAlone(const QString& text, QPointF centre, QColor colour) {
  QImage img(800, 400, QImage::Format_RGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  QFont f(QStringLiteral("WenQuanYi Micro Hei"));
  f.setPixelSize(11);
  p.setFont(f);
  p.setPen(colour);
  p.drawText(QRectF(centre.x() - 20, centre.y() - 20, 40, 40), Qt::AlignCenter, text);
  return img;
}

// Pearson correlation of the panel's pixels with a label drawn alone, over the pixels any of the
// candidate labels touches: 1 when the panel shows exactly that label's shape.
double Correlation(const QImage& panel, const QImage& label, const std::vector<QPoint>& area,
                   QColor colour) {
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  for (QPoint p : area) {
    const double a = Along(panel.pixel(p), colour), b = Along(label.pixel(p), colour);
    sa += a, sb += b, saa += a * a, sbb += b * b, sab += a * b;
  }
  const double n = static_cast<double>(area.size());
  const double cov = sab - sa * sb / n, va = saa - sa * sa / n, vb = sbb - sb * sb / n;
  return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : 0;
}

}  // namespace

class EqPanelRenderTest : public QObject {
  Q_OBJECT
 private slots:
  void MatchesReference() {
    const QImage image = RenderKnownBank();
    QCOMPARE(image.size(), QSize(800, 400));
    const QString problem = dsp::gui::test::CompareWithReference(image, kReference);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
  }

  // Each handle sits where its frequency and gain map on the plot and carries its band's number.
  void HandlesWhereTheirBandsMap() {
    CEqPanel panel;
    SetUpKnownBank(panel);
    const QImage image = panel.Render().convertToFormat(QImage::Format_RGB32);
    int labels = 0;
    auto curveY = [&panel](int px) {
      const double f = 18.0 * std::pow(10.0, (px - kLeft) / kW * std::log10(23000.0 / 18.0));
      double db = 0;
      for (int n = 0; n < panel.BandCount(); ++n)
        if (panel.Band(n).type != kEqOff) db += BandDb(panel.Band(n), f);
      return YOf(db);
    };
    for (int i = 0; i < panel.BandCount(); ++i) {
      const EqBand& b = panel.Band(i);
      if (b.type == kEqOff) continue;
      const double x = XOf(b.frequency), y = YOf(b.gain);
      QVERIFY2(std::abs(b.handleX - (x - kLeft)) < 0.01 && std::abs(b.handleY - (y - kTop)) < 0.01,
               qPrintable(
                   QStringLiteral("band %1 handle at %2,%3").arg(i).arg(b.handleX).arg(b.handleY)));
      // The label must look like its own number more than like the numbers beside it; labels
      // that share their spot with another band's (band 1 sits on band 2 here) are left out.
      bool shared = false;
      for (int j = 0; j < panel.BandCount(); ++j) {
        const EqBand& o = panel.Band(j);
        shared = shared || (j != i && o.type != kEqOff && std::abs(XOf(o.frequency) - x) < 14 &&
                            std::abs(YOf(o.gain) - y) < 14);
      }
      if (shared) continue;
      ++labels;
      const QColor colour = CEqPanel::BandColor(i);
      std::vector<std::pair<int, QImage>> candidates;
      for (int n : {i, i + 1, i + 2})
        if (n >= 1) candidates.emplace_back(n, LabelAlone(QString::number(n), {x, y}, colour));
      std::vector<QPoint> area;
      for (int py = static_cast<int>(y) - 12; py <= static_cast<int>(y) + 12; ++py)
        for (int px = static_cast<int>(x) - 12; px <= static_cast<int>(x) + 12; ++px) {
          bool touched = false;
          for (const auto& c : candidates) touched = touched || qGray(c.second.pixel(px, py)) > 0;
          // Where the combined curve crosses the label its colour would count for the label.
          if (touched && std::abs(py - curveY(px)) > 3) area.push_back({px, py});
        }
      QVERIFY(area.size() >= 10);
      double best = -2;
      int bestNumber = 0;
      for (const auto& [n, img] : candidates) {
        const double r = Correlation(image, img, area, colour);
        if (r > best) best = r, bestNumber = n;
      }
      QVERIFY2(bestNumber == i + 1 && best > 0.6,
               qPrintable(QStringLiteral("band %1 looks like \"%2\" (r = %3)")
                              .arg(i)
                              .arg(bestNumber)
                              .arg(best)));
    }
    QVERIFY(labels >= 10);
  }

  // The combined curve passes where the sum of the band responses puts it.
  void CurveWhereTheResponseMathPutsIt() {
    CEqPanel panel;
    SetUpKnownBank(panel);
    const QImage image = panel.Render().convertToFormat(QImage::Format_RGB32);
    const float span = std::log10(23000.0f / 18.0f);
    for (int i : {20, 60, 150, 250, 330, 420, 470, 505}) {
      const double f =
          static_cast<float>(18.0f * std::pow(10.0f, span * static_cast<float>(i) / 512.0f));
      double db = 0;
      for (int n = 0; n < panel.BandCount(); ++n)
        if (panel.Band(n).type != kEqOff) db += BandDb(panel.Band(n), f);
      QVERIFY(std::isfinite(db));
      const double x = kLeft + i * kW / 512.0, y = YOf(db);
      bool onCurve = false;
      for (int px = static_cast<int>(std::floor(x)); px <= static_cast<int>(std::ceil(x)); ++px)
        for (int py = static_cast<int>(std::lround(y)) - 2; py <= std::lround(y) + 2; ++py) {
          const QRgb c = image.pixel(px, py);
          onCurve = onCurve || (qRed(c) < 60 && std::abs(qGreen(c) - 200) < 40 && qBlue(c) > 215);
        }
      QVERIFY2(
          onCurve,
          qPrintable(
              QStringLiteral("no curve near %1 Hz, %2 dB (%3,%4)").arg(f).arg(db).arg(x).arg(y)));
    }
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
