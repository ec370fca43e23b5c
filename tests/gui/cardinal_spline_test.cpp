// Curves stroked and filled in pieces must look like the one path they stand for: at most a few
// antialiased pixels at each joint may differ.
#include "widgets/cardinal_spline.h"

#include <QImage>
#include <QPainter>
#include <QtTest>
#include <cmath>
#include <vector>

#include "gui_test_support.h"
#include "reference_image.h"

using namespace dsp::gui;

namespace {

constexpr int kWidth = 1600, kHeight = 900;
constexpr int kPoints = 512;

// Shapes an equalizer curve takes: a gentle sum of bands, a fast zigzag, a steep crossover
// slope that runs far below the plot, and a curve that stays off the closing line at its ends.
std::vector<QPointF> Curve(int shape) {
  std::vector<QPointF> pts(kPoints);
  for (int i = 0; i < kPoints; ++i) {
    const double x = 36 + i * (kWidth - 42) / double(kPoints);
    double y = 450;
    switch (shape) {
      case 0:
        for (int b = 0; b < 15; ++b)
          y -= 30 * ((b % 5) - 2) * std::exp(-std::pow((i - 34.0 * b) / 20.0, 2));
        break;
      case 1:
        y += 250 * std::sin(i / 5.0);
        break;
      case 2:
        y = i < 120 ? 450 + (120 - i) * 60.0 : 450;
        break;
      case 3:
        y = 100 + 700.0 * i / kPoints;
        break;
    }
    pts[i] = QPointF(x, y);
  }
  return pts;
}

QImage Canvas() {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(QColor(20, 20, 20));
  return image;
}

void Begin(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setClipRect(QRectF(30, 18, kWidth - 36, kHeight - 38));  // the curve's ends show
}

}  // namespace

class CardinalSplineTest : public QObject {
  Q_OBJECT
 private slots:
  void StrokedPiecesLookLikeOnePath() {
    const int joints = kPoints / kSplineStrokePiece;
    for (int shape = 0; shape < 4; ++shape) {
      const std::vector<QPointF> pts = Curve(shape);
      for (Qt::PenCapStyle cap : {Qt::SquareCap, Qt::FlatCap}) {
        QPen pen(QColor(255, 200, 0), 2);
        pen.setCapStyle(cap);
        QImage whole = Canvas(), pieces = Canvas();
        {
          QPainter p(&whole);
          Begin(p);
          p.strokePath(CardinalSplinePath(pts, kCurveTension), pen);
        }
        {
          QPainter p(&pieces);
          Begin(p);
          StrokeCardinalSpline(p, pts, kCurveTension, pen);
        }
        const int differing = test::DifferingPixels(whole, pieces);
        QVERIFY2(differing <= 2 * joints,
                 qPrintable(QStringLiteral("shape %1 cap %2: %3 pixels differ")
                                .arg(shape)
                                .arg(int(cap))
                                .arg(differing)));
        // The ends keep the pen's own caps.
        for (const QPointF& end : {pts.front(), pts.back()}) {
          const QRect around(end.toPoint() - QPoint(5, 5), QSize(11, 11));
          QCOMPARE(test::DifferingPixels(whole.copy(around), pieces.copy(around)), 0);
        }
      }
    }
  }

  void FilledPiecesLookLikeOneArea() {
    for (int shape = 0; shape < 4; ++shape) {
      std::vector<QPointF> pts = Curve(shape);
      // Closed along a level line, as the panel closes a band's area.
      pts.insert(pts.begin(), QPointF(36, 450));
      pts.push_back(QPointF(kWidth - 6, 450));
      const QColor fill(80, 255, 100, 0x20);
      QImage whole = Canvas(), pieces = Canvas();
      {
        QPainter p(&whole);
        Begin(p);
        QPainterPath path = CardinalSplinePath(pts, kCurveTension);
        path.closeSubpath();
        p.fillPath(path, fill);
      }
      {
        QPainter p(&pieces);
        Begin(p);
        FillCardinalSplineArea(p, pts, kCurveTension, fill);
      }
      // The seams split a pixel column's coverage between two fills: a level or two at most.
      QCOMPARE(test::DifferingPixels(whole, pieces, 2), 0);
      QVERIFY(test::DifferingPixels(whole, Canvas(), 2) > 1000);  // something was filled
    }
  }
};

DSP_GUI_TEST(CardinalSplineTest, "cardinal_spline_test");
#include "cardinal_spline_test.moc"
