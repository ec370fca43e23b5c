/*
 * Draws one delay row per output, with a coloured flag standing at its value in milliseconds, and
 * lets the flags be dragged. Row limits from SetLimits bound SetValue and drags, while ShowValue
 * is bounded only by the scale. The grid, row labels and tick labels go into a cached image that
 * is rebuilt after a resize, font or language change, and Paint lays each row's flag, guide lines
 * and value text over it. A press picks the flag under the pointer, and later moves report the new
 * value through ValueDragged until release.
 */
#include "widgets/delay_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "speakers/delay.h"
#include "widgets/pixel_font.h"
#include "widgets/value_text.h"

namespace dsp::gui {
namespace {

constexpr QColor kFill(0, 0, 0);
constexpr QColor kOuterLine(128, 128, 128);
constexpr QColor kInnerLine(64, 64, 64);
constexpr QColor kTickText(255, 255, 255);
constexpr QColor kRowColours[CDelayPanel::kRows] = {{227, 207, 87}, {176, 224, 230}, {255, 153, 18},
                                                    {65, 105, 225}, {235, 142, 85},  {106, 90, 205},
                                                    {65, 224, 208}, {127, 255, 0}};
// Label colour for each row, taken from kRowColours: rows 0 and 1 share the first colour, rows 4
// and 5 the fourth, and rows 6 and 7 the fifth.
constexpr int kLabelColourRow[CDelayPanel::kRows] = {0, 0, 1, 2, 3, 3, 4, 4};
constexpr double kTicks[] = {0, 20, 40, 60, 80, 100};
constexpr int kLabelGap = 5;

// The row labels name the outputs as the page's tabs do.
QString RowLabel(int row, int language) {
  // Language 1 gives "CH 1" and so on, and any other language gets the other prefix; rows count
  // from 1.
  return (language == 1 ? QStringLiteral("CH ") : QString::fromUtf8("通道")) +
         QString::number(row + 1);
}

// A flag whose pole stands on the value: white where the row colour goes, transparent elsewhere.
QImage DefaultMarker() {
  // The pole is 2 px wide over the full 14 px and the pennant 9 px tall to its right; it is white
  // so that the tinting in Paint can swap in the row colour.
  QImage m(11, 14, QImage::Format_ARGB32_Premultiplied);
  m.fill(Qt::transparent);
  QPainter p(&m);
  p.fillRect(QRectF(0, 0, 2, 14), Qt::white);
  p.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath pennant;
  pennant.moveTo(2, 0);
  pennant.lineTo(11, 4.5);
  pennant.lineTo(2, 9);
  pennant.closeSubpath();
  p.fillPath(pennant, Qt::white);
  return m;
}

}  // namespace

QString DelayMetresText(double ms) {
  return QString::asprintf("%.1fm", DelayMetres(ms));
}

QString DelayValueText(double ms) {
  return MsText(ms, 1) + QLatin1Char(' ') + DelayMetresText(ms);
}

CDelayPanel::CDelayPanel(QWidget* parent) : QWidget(parent), marker_(DefaultMarker()) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor CDelayPanel::RowColor(int row) {
  return kRowColours[std::clamp(row, 0, kRows - 1)];
}

QColor CDelayPanel::LabelColor(int row) {
  return kRowColours[kLabelColourRow[std::clamp(row, 0, kRows - 1)]];
}

void CDelayPanel::SetLimits(int row, double lower, double upper) {
  if (!Valid(row)) return;
  // The held value isn't reclamped, and nothing repaints until the next value is set.
  rows_[row].lower = lower;
  rows_[row].upper = upper;
}

double CDelayPanel::SetValue(int row, double ms) {
  if (!Valid(row)) return 0;
  Row& r = rows_[row];
  // NaN falls to the lower limit, and the clamped value is returned so the caller can see what was
  // kept.
  r.value = std::isnan(ms) ? r.lower : std::clamp(ms, r.lower, r.upper);
  update();
  return r.value;
}

void CDelayPanel::ShowValue(int row, double ms) {
  if (!Valid(row)) return;
  // Bounded by the scale only, not by the row's limits.
  rows_[row].value = std::isnan(ms) ? 0.0 : std::clamp(ms, 0.0, kScaleMs);
  update();
}

void CDelayPanel::SetMarker(const QImage& marker) {
  marker_ = marker.isNull() ? DefaultMarker() : marker;
  update();
}

void CDelayPanel::SetFonts(const Fonts& fonts) {
  fonts_ = fonts;
  background_ = QImage();
  update();
}

void CDelayPanel::SetLanguage(int language) {
  if (language == language_) return;
  language_ = language;
  background_ = QImage();
  update();
}

QRectF CDelayPanel::Plot() const {
  const QRectF r = QRectF(rect()).adjusted(kPlotLeft, kPlotTop, -kPlotRightGap, -kPlotBottomGap);
  // A panel too small for the margins still yields a 1x1 plot, so later arithmetic always has a
  // positive size.
  return r.isValid() ? r : QRectF(kPlotLeft, kPlotTop, 1, 1);
}

double CDelayPanel::MarkerX(double ms) const {
  return Plot().left() + std::fabs((width() - 96) * ms / kScaleMs);
}

double CDelayPanel::ValueAt(int row, double markerX) const {
  // Inverse of MarkerX over a span of width minus 96, floored at 1 px so there is no division by
  // zero. At 596 px wide the span is 500 px, so a marker 250 px into the plot reads half of
  // kScaleMs.
  const double span = std::max(1, width() - 96);
  const double v = (markerX - kPlotLeft) * kScaleMs / span;
  if (!Valid(row)) return v;
  return std::clamp(v, rows_[row].lower, rows_[row].upper);
}

int CDelayPanel::RowTop(int row) const {
  return static_cast<int>((height() - 25) * row / static_cast<double>(kRows) + kPlotTop + 0.5);
}

int CDelayPanel::TextHeight() const {
  return QFontMetrics(PixelSizedFont(fonts_.label, 12)).height();
}

QPointF CDelayPanel::MarkerPosition(int row) const {
  const double h = RowHeight();
  // Centres the flag, together with the value text under it, within the row, rounded down to whole
  // pixels.
  return {MarkerX(Value(row)), RowTop(row) + std::floor((h - marker_.height() - TextHeight()) / 2)};
}

void CDelayPanel::resizeEvent(QResizeEvent*) {
  background_ = QImage();
}

void CDelayPanel::PaintBackground() {
  background_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  background_.fill(kFill);
  QPainter p(&background_);
  const QRectF plot = Plot();
  const double h = RowHeight();
  // kRows+1 lines bound the rows; the top and bottom lines are lighter than the ones between.
  for (int j = 0; j <= kRows; ++j) {
    p.setPen(QPen(j == 0 || j == kRows ? kOuterLine : kInnerLine, 1));
    const double y = plot.top() + j * h;
    p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
  }
  p.setFont(PixelSizedFont(fonts_.label, 12));
  for (int k = 0; k < kRows; ++k) {
    p.setPen(LabelColor(k));
    p.drawText(QRectF(0, plot.top() + k * h, plot.left() - kLabelGap, h),
               Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, RowLabel(k, language_));
  }
  p.setPen(QPen(kOuterLine, 1));
  // Only the first and last ticks get a vertical line, while every tick gets a label.
  p.drawLine(QPointF(MarkerX(kTicks[0]), plot.top()), QPointF(MarkerX(kTicks[0]), plot.bottom()));
  p.drawLine(QPointF(MarkerX(kTicks[5]), plot.top()), QPointF(MarkerX(kTicks[5]), plot.bottom()));
  p.setPen(kTickText);
  for (double t : kTicks)
    p.drawText(QRectF(MarkerX(t) - 40, plot.bottom() + kLabelGap, 80, 20),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, MsText(t, 1));
}

void CDelayPanel::Paint(QPainter& p) {
  if (background_.size() != size().expandedTo(QSize(1, 1))) PaintBackground();
  p.drawImage(0, 0, background_);
  const QRectF plot = Plot();
  p.setFont(PixelSizedFont(fonts_.label, 12));
  for (int k = 0; k < kRows; ++k) {
    const QColor colour = RowColor(k);
    const QPointF at = MarkerPosition(k);
    const double middle = at.y() + marker_.height() / 2.0;
    p.setPen(QPen(colour, 1, Qt::DashLine));
    p.drawLine(QPointF(plot.left(), middle), QPointF(at.x(), middle));
    QColor faint = colour;
    // The selected row's drop line is drawn twice as opaque as the others.
    faint.setAlpha(k == selected_ ? 0x80 : 0x40);
    p.setPen(QPen(faint, 1));
    p.drawLine(QPointF(at.x(), middle), QPointF(at.x(), plot.bottom()));

    QImage tinted = marker_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
      QPainter t(&tinted);
      // SourceIn keeps the marker's alpha but takes the row colour, so any marker image comes out
      // in the row's colour.
      t.setCompositionMode(QPainter::CompositionMode_SourceIn);
      t.fillRect(tinted.rect(), colour);
    }
    p.drawImage(at, tinted);
    p.setPen(colour);
    // Right of the marker, or left of it where the text would run off the panel.
    const QString text = DelayValueText(Value(k));
    const double textWidth = p.fontMetrics().horizontalAdvance(text);
    double left = at.x() + marker_.width();
    // For example, a flag near the right edge gets its text on the left, ending 2 px before the
    // flag.
    if (left + textWidth > width()) left = at.x() - textWidth - 2;
    p.drawText(QRectF(left, at.y() + marker_.height(), textWidth + 4, 40),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
  }
}

void CDelayPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Paint(p);
}

QImage CDelayPanel::Render() {
  QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  QPainter p(&image);
  Paint(p);
  return image;
}

void CDelayPanel::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPointF pos = e->position();
  selected_ = -1;
  const double h = RowHeight();
  for (int k = 0; k < kRows; ++k) {
    const double centre = MarkerX(Value(k)) + marker_.width() / 2.0;
    const double middle = RowTop(k) + h / 2;
    // A hit needs the pointer within kPick of the flag's centre column and of the row's middle on
    // both axes. The first matching row wins, and a press elsewhere clears the selection.
    if (std::fabs(centre - pos.x()) <= kPick && std::fabs(middle - pos.y()) <= kPick) {
      selected_ = k;
      break;
    }
  }
  // The widget keeps receiving moves while the button is down, also outside it.
  dragging_ = selected_ >= 0;
  update();
}

void CDelayPanel::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_ || !(e->buttons() & Qt::LeftButton) || !Valid(selected_)) return;
  // Subtracting half the flag width keeps the flag's centre under the pointer; ValueAt clamps the
  // value to the row's limits, and a signal goes out on every move.
  const double v = ValueAt(selected_, e->position().x() - marker_.width() / 2.0);
  rows_[selected_].value = v;
  update();
  emit ValueDragged(selected_, v);
}

void CDelayPanel::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // Only dragging ends on release; the selection stays.
  dragging_ = false;
}

}  // namespace dsp::gui
