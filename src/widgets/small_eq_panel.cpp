/*
 * Draws a read-only thumbnail of seven equalizer bands and reports a left click. Each setter
 * checks and stores one band field, then only marks that band stale. FitRows runs before any paint
 * or reading: it marks every band stale when the plot rectangle has changed, then recomputes each
 * stale band's 56 curve points as pixel rows for that rectangle. paintEvent draws a ±15 dB and
 * log-frequency grid, sums the bands' rows into one curve, and adds the bypass text and the hover
 * frame on top.
 */
#include "widgets/small_eq_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "eq/eq_filter.h"
#include "widgets/pixel_font.h"

namespace dsp::gui {
namespace {

constexpr float kFrequencies[CSmallEqPanel::kBands] = {31, 62, 125, 250, 500, 1000, 2000};
// The x axis is logarithmic: the left edge is 10^1 Hz and each width/3.4 pixels is one decade, so
// the middle of the plot is 10^2.7, about 501 Hz, and the right edge about 25 kHz.
constexpr double kDecadeStart = 1.0;  // 10 Hz at the left edge
constexpr double kDecades = 3.4;      // to 10^4.4 Hz at the right edge
// ±15 dB fills the plot's full height, matching the clamp in SetBandGain.
constexpr double kAxisDb = 15.0;

}  // namespace

CSmallEqPanel::CSmallEqPanel(QWidget* parent) : QWidget(parent) {
  overlayFamily_ = QString::fromUtf8("黑体");
  for (int b = 0; b < kBands; ++b) bands_[b].frequency = kFrequencies[b];
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  // Every band starts stale, so the first paint or reading computes all rows.
  stale_.fill(true);
}

QRectF CSmallEqPanel::Plot() const {
  // At least 1 by 1, so RowToGain never divides by a zero height.
  return QRectF(kMargin, kMargin, std::max(1, width() - 2 * kMargin),
                std::max(1, height() - 2 * kMargin));
}

double CSmallEqPanel::GainToRow(double gain) const {
  const QRectF& r = rowsPlot_;
  // 0 dB sits at the vertical centre and ±15 dB at the edges: with top 2 and height 60, gain 15
  // gives row 2 and gain -15 gives row 62.
  return r.top() + r.height() / 2 - gain * r.height() / (2 * kAxisDb);
}

double CSmallEqPanel::RowToGain(double row) const {
  const QRectF& r = rowsPlot_;
  return (r.top() + r.height() / 2 - row) * (2 * kAxisDb) / r.height();
}

void CSmallEqPanel::SetBandFrequency(int band, float frequency) {
  // The negated test also rejects NaN; a negative frequency passes and is clamped up to 20 Hz.
  if (!Valid(band) || !(std::fabs(frequency) >= 1e-7f)) return;
  bands_[band].frequency = std::clamp(frequency, 20.0f, 20000.0f);
  ComputeBand(band);
  update();
}

void CSmallEqPanel::SetBandGain(int band, float gain) {
  if (!Valid(band) || std::isnan(gain)) return;
  bands_[band].gain = std::clamp(gain, -15.0f, 15.0f);
  ComputeBand(band);
  update();
}

void CSmallEqPanel::SetBandQ(int band, float q) {
  // A zero Q designs no filter at all; the band keeps the Q it had.
  if (!Valid(band) || !(std::fabs(q) >= 1e-7f)) return;
  // Q is stored unclamped; negative values pass the test above.
  bands_[band].q = q;
  ComputeBand(band);
  update();
}

void CSmallEqPanel::SetBandType(int band, int type) {
  if (!Valid(band)) return;
  bands_[band].type = type;
  ComputeBand(band);
  update();
}

void CSmallEqPanel::SetBypass(bool on) {
  bypass_ = on;
  update();
}

void CSmallEqPanel::SetCurveColor(const QColor& c) {
  curveColor_ = c;
  update();
}

void CSmallEqPanel::FillRows(int band) const {
  Band& b = bands_[band];
  if (b.type == kEqOff) {
    b.rows.fill(static_cast<float>(GainToRow(0)));
    return;
  }
  // Only the user types show here; pass filters are drawn without their level.
  const double gain = (b.type == kEqLowPass || b.type == kEqHighPass) ? 0.0 : b.gain;
  const MagnitudeTerms terms(DesignEqSection(b.type, b.frequency, gain, b.q));
  const QRectF& r = rowsPlot_;
  for (int u = 0; u < kPoints; ++u) {
    const double x = u * r.width() / kPoints;
    // u * width / 56 cancels the width, so point u sits at 10^(1 + u*3.4/56) Hz, truncated to
    // whole hertz, for any plot size: u = 28 gives 501 Hz.
    const double f = std::trunc(std::pow(10.0, kDecadeStart + x * kDecades / r.width()));
    const double db = terms.DbAt(f);
    // A level that is not finite is drawn at 0 dB; any other is held to ±100 dB before it becomes
    // a pixel row.
    b.rows[u] =
        static_cast<float>(GainToRow(std::isfinite(db) ? std::clamp(db, -100.0, 100.0) : 0.0));
  }
}

double CSmallEqPanel::CombinedDb(int u) const {
  FitRows();
  double sum = 0;
  for (const Band& b : bands_) {
    if (b.type == kEqOff) continue;
    // Each band is read back from its pixel row and rounded to 0.1 dB: 2.37 becomes trunc(24.2) /
    // 10 = 2.4.
    sum += std::trunc(RowToGain(b.rows[u]) * 10.0 + 0.5) / 10.0;
  }
  return sum;
}

void CSmallEqPanel::resizeEvent(QResizeEvent*) {
  // Only marks the rows; FitRows recomputes them at the next paint or reading.
  stale_.fill(true);
}

// The rows belong to the plot they were computed for; a hidden widget learns its new size only
// when shown, so every reader checks again.
void CSmallEqPanel::FitRows() const {
  // A size change seen here makes every band stale, even when no resize event has arrived.
  if (rowsPlot_ != Plot()) {
    rowsPlot_ = Plot();
    stale_.fill(true);
  }
  for (int b = 0; b < kBands; ++b) {
    if (!stale_[static_cast<size_t>(b)]) continue;
    stale_[static_cast<size_t>(b)] = false;
    FillRows(b);
  }
}

void CSmallEqPanel::paintEvent(QPaintEvent*) {
  FitRows();
  QPainter p(this);
  p.fillRect(rect(), QColor(20, 20, 20));
  const QRectF r = Plot();
  // Thirty-one lines, one per dB: every third line is brighter and the ±15 dB edges are brightest.
  // floor puts each line on a whole pixel row.
  for (int g = -15; g <= 15; ++g) {
    QColor c(23, 23, 23);
    if (g % 3 == 0) c = QColor(64, 64, 64);
    if (g == 15 || g == -15) c = QColor(128, 128, 128);
    p.setPen(QPen(c, 1));
    const double y = std::floor(GainToRow(g));
    p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
  }
  // 1 to 9 times each power of ten from 10 Hz to 20 kHz, mapped with the same log scale as the
  // curve; 20 kHz lands about 97% of the way across.
  static constexpr int kGrid[] = {10,   20,   30,   40,   50,   60,   70,   80,    90,   100,
                                  200,  300,  400,  500,  600,  700,  800,  900,   1000, 2000,
                                  3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 20000};
  p.setPen(QPen(QColor(64, 64, 64), 1));
  for (int f : kGrid) {
    const double x = std::floor(r.left() + (std::log10(f) - kDecadeStart) * r.width() / kDecades);
    p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
  }
  p.setRenderHint(QPainter::Antialiasing, true);
  QPolygonF line;
  // Uses the same x that FillRows gives point u, so the curve lines up with the band rows; the
  // last point is 55/56 of the width across.
  for (int u = 0; u < kPoints; ++u)
    line << QPointF(r.left() + u * r.width() / kPoints, GainToRow(CombinedDb(u)));
  p.save();
  // Clipped to the plot, so a sum beyond ±15 dB does not paint over the margin.
  p.setClipRect(r);
  p.setPen(QPen(curveColor_, 1.7));
  p.drawPolyline(line);
  p.restore();
  if (bypass_) {
    p.setFont(PixelSizedFont(overlayFamily_, 32));
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("PASS"));
  }
  if (hovered_) {
    // Antialiasing is off for a crisp 1-pixel frame; the -1 adjustment keeps its right and bottom
    // edges inside the widget.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(0, 255, 255), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void CSmallEqPanel::mouseReleaseEvent(QMouseEvent* e) {
  // Only a left release over the widget emits, so pressing and then moving off before release does
  // not count as a click.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit Clicked();
}

void CSmallEqPanel::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void CSmallEqPanel::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

}  // namespace dsp::gui
