/*
 * Draws the compressor's transfer curve over a grid of input and output levels. Setters only store
 * a value and schedule a repaint. Paint rebuilds the grid image through PaintBackground whenever
 * the cache is empty or of another size, then draws the curve, the threshold dot, the band and the
 * off text over it. Texts decides which grid labels fit, and PaintBackground paints that same list
 * into the cache. Render runs Paint into an image of the widget's size instead of onto the screen.
 */
#include "widgets/compress_panel_plus.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "widgets/pixel_font.h"

namespace dsp::gui {
namespace {

constexpr QColor kGridLine(0, 110, 0);
constexpr QColor kGridText(255, 255, 0);
constexpr QColor kCurve(0, 207, 255);
constexpr QColor kThresholdDot(255, 10, 10, 200);
constexpr QColor kBand(120, 120, 120, 65);
constexpr QColor kOffText(0, 150, 255);
constexpr double kDot = 8;

constexpr double kOutputLines[] = {6, 0, -10, -20, -30, -40, -50, -60, -70, -80, -90};
constexpr double kInputLines[] = {-90, -70, -50, -30, -10, 6};

// Labels show the level cut to whole dB, and with signedPositive a positive level gets a plus: 6
// gives "+6dB" on the output scale and "6dB" on the input one.
QString LevelText(double db, bool signedPositive) {
  const QString n = QString::number(static_cast<int>(db));
  return (signedPositive && db > 0 ? QStringLiteral("+") : QString()) + n + QStringLiteral("dB");
}

}  // namespace

CCompressPanelPlus::CCompressPanelPlus(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CCompressPanelPlus::SetThreshold(double db) {
  threshold_ = db;
  update();
}

void CCompressPanelPlus::SetKnee(double db) {
  knee_ = db;
  update();
}

void CCompressPanelPlus::SetUpperSlope(double slope) {
  upperSlope_ = slope;
  update();
}

void CCompressPanelPlus::SetLowerSlope(double slope) {
  lowerSlope_ = slope;
  update();
}

void CCompressPanelPlus::SetActive(bool on) {
  active_ = on;
  update();
}

void CCompressPanelPlus::SetFonts(const Fonts& fonts) {
  fonts_ = fonts;
  background_ = QImage();
  update();
}

double CCompressPanelPlus::X(double v) const {
  // Maps kMinDb..kMaxDb onto the plot's width: at 420 px wide the plot is 360 px, so -90 dB falls
  // at 40, +6 dB at 400 and -42 dB at 220.
  return (v - kMinDb) * PlotWidth() / kSpanDb + kLeft;
}

double CCompressPanelPlus::Y(double u) const {
  // Output levels run downward from kMaxDb at the plot top: at 300 px high, +6 dB sits at 20 and
  // -90 dB at 275.
  return std::fabs(u - kMaxDb) * PlotHeight() / kSpanDb + kTop;
}

std::array<QPointF, 4> CCompressPanelPlus::CurvePoints() const {
  const double unit = PlotHeight() / kSpanDb;  // pixels per dB
  const QPointF knee(X(knee_), Y(knee_));
  const QPointF threshold(X(threshold_), Y(threshold_));
  // Knee and threshold lie on the 1:1 diagonal; the two ends drop or rise from them by slope times
  // their distance in dB. With the threshold at -20 dB and an upper slope of 0.5, the right end
  // sits 13 dB above it, so +6 dB in gives -7 dB out.
  const QPointF low(kLeft, knee.y() + std::fabs(kMinDb - knee_) * unit * lowerSlope_);
  const QPointF high(kLeft + PlotWidth(),
                     threshold.y() - std::fabs(kMaxDb - threshold_) * unit * upperSlope_);
  return {low, knee, threshold, high};
}

void CCompressPanelPlus::resizeEvent(QResizeEvent*) {
  background_ = QImage();
}

void CCompressPanelPlus::PaintBackground() {
  background_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  background_.fill(Qt::black);
  QPainter p(&background_);
  p.setPen(QPen(kGridLine, 1));
  const double right = width() - 20;
  const double bottom = PlotHeight() + kTop;
  for (double u : kOutputLines) p.drawLine(QPointF(kLeft, Y(u)), QPointF(right, Y(u)));
  for (double v : kInputLines) p.drawLine(QPointF(X(v), kTop), QPointF(X(v), bottom));

  p.setFont(PixelSizedFont(fonts_.label, 12));
  p.setPen(kGridText);
  for (const PaintedText& t : Texts())
    p.drawText(t.rect, Qt::AlignCenter | Qt::TextDontClip, t.text);
}

std::vector<PaintedText> CCompressPanelPlus::Texts() const {
  const QFontMetrics fm(PixelSizedFont(fonts_.label, 12));
  std::vector<PaintedText> texts;
  // Right end 2 pixels left of the plot, centred on the line; on a low panel the 0 dB and
  // -90 dB lines keep their labels first.
  constexpr double kOutputOrder[] = {0, -90, 6, -10, -20, -30, -40, -50, -60, -70, -80};
  for (double u : kOutputOrder) {
    const QString text = LevelText(u, true);
    const int w = fm.horizontalAdvance(text), h = fm.height();
    const int y =
        std::clamp(static_cast<int>(std::lround(Y(u) - h / 2.0)), 0, std::max(0, height() - h));
    const QRect r(kLeft - 2 - w, y, w, h);
    if (ClearOf(r, texts, 0)) texts.push_back({text, r});
  }
  // Centred under the line, held inside the panel at its sides.
  const int labelTop = height() - 23;
  for (double v : kInputLines) {
    const QString text = LevelText(v, false);
    const int w = fm.horizontalAdvance(text), h = fm.height();
    const int x =
        std::clamp(static_cast<int>(std::lround(X(v) - w / 2.0)), 0, std::max(0, width() - w));
    const QRect r(x, labelTop, w, h);
    if (ClearOf(r, texts)) texts.push_back({text, r});
  }
  return texts;
}

void CCompressPanelPlus::Paint(QPainter& p) {
  if (background_.size() != size().expandedTo(QSize(1, 1))) PaintBackground();
  p.drawImage(0, 0, background_);
  p.setRenderHint(QPainter::Antialiasing, true);

  const auto points = CurvePoints();
  p.setPen(QPen(kCurve, 2));
  p.drawPolyline(points.data(), static_cast<int>(points.size()));
  p.setPen(Qt::NoPen);
  p.setBrush(kThresholdDot);
  p.drawEllipse(points[2], kDot / 2, kDot / 2);

  // The band spans from the lower to the higher end of the curve across the whole width, and it is
  // drawn after the curve so its translucent grey lies over it.
  const double top = std::min(points[0].y(), points[3].y());
  const double bottom = std::max(points[0].y(), points[3].y());
  p.fillRect(QRectF(0, top, width(), bottom - top), kBand);

  if (!active_) {
    p.setFont(PointSizedFont(fonts_.overlay, 40));
    p.setPen(kOffText);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("OFF"));
  }
}

void CCompressPanelPlus::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Paint(p);
}

QImage CCompressPanelPlus::Render() {
  QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  QPainter p(&image);
  Paint(p);
  return image;
}

}  // namespace dsp::gui
