// Painting of CEqPanel. The grid, its labels and the title change only with size, bank and
// language, so they are drawn once into a cached image; curves, handles and texts are drawn over
// it on every paint.
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/texts.h"
#include "eq/eq_banks.h"
#include "widgets/cardinal_spline.h"
#include "widgets/eq_panel.h"
#include "widgets/pixel_font.h"

namespace dsp::gui {
namespace {

// Fixed colours of the panel fill, grid, title, information line and hover texts.
constexpr QColor kPanelFill(20, 20, 20);
constexpr QColor kGridText(128, 128, 128);
constexpr QColor kGridLine(64, 64, 64);
constexpr QColor kTitleColor(255, 255, 0);
constexpr QColor kInfoColor(0, 255, 0);
constexpr QColor kHoverLabel(180, 180, 180);
constexpr QColor kHoverValue(16, 255, 16);

// The positions of the vertical grid lines. Only the frequencies in kFrequencyLabels get a label.
constexpr double kGridFrequencies[] = {
    18,  20,  30,  40,   50,   60,   70,   80,   90,   100,  200,  300,  400,   500,   600,
    700, 800, 900, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 20000, 23000};
struct FrequencyLabel {
  double frequency;
  const char* text;
};
constexpr FrequencyLabel kFrequencyLabels[] = {
    {20, "20Hz"},   {50, "50Hz"},   {100, "100Hz"}, {200, "200Hz"},   {500, "500Hz"},
    {1000, "1kHz"}, {2000, "2kHz"}, {5000, "5kHz"}, {10000, "10kHz"}, {20000, "20kHz"}};

// Drawn top-left anchored like the layout's text positions.
void TextAt(QPainter& p, double x, double y, const QString& text) {
  // The wide box with TextDontClip lets the text start at (x, y) and run as far as it needs.
  p.drawText(QRectF(x, y, 1000, 200), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

// A band loaded with a zero Q or frequency can yield non-finite points; they are drawn on the
// 0 dB line (or far off the plot) instead of breaking the path.
double Drawable(double db) {
  // NaN is drawn at 0 dB. Infinities and huge values are clamped to ±1000 dB, which lands far
  // outside the clipped plot.
  if (std::isnan(db)) return 0;
  return std::clamp(db, -1000.0, 1000.0);
}

// The shaded area of a low or high pass band is closed below the plot; that of any other type is
// closed on the 0 dB line.
bool ClosesAlongBottom(int type) {
  return IsLowPassType(type) || IsHighPassType(type);
}

}  // namespace

void CEqPanel::PaintBackground() {
  const QSize size = this->size();
  // A zero-sized widget still gets a valid 1×1 image.
  background_ = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  background_.fill(kPanelFill);
  QPainter p(&background_);
  const PlotRect r = Plot();

  const EqBankInfo& info = BankInfo(model_.BankCode());
  const QString title =
      QString::fromUtf8(std::string(language_ == kEnglish ? info.titleEn : info.titleZh).c_str());
  p.setFont(PixelSizedFont(fonts_.label, 13));
  const QFontMetrics tm(p.font());
  p.setPen(kTitleColor);
  // The title is right-aligned 2 px inside the plot's right edge and sits just above the plot's
  // top.
  TextAt(p, r.right - tm.horizontalAdvance(title) - 2, r.top - tm.height() - 1, title);

  p.setFont(PointSizedFont(fonts_.axis, 8.4));
  const QFontMetrics am(p.font());
  QPen grid(kGridLine, 1);
  for (int i = 0; i <= 10; ++i) {
    // The middle line reads "-0dB": the value is negative zero.
    const double g = i == 5 ? -0.0 : -15.0 + 3.0 * i;
    // Flooring puts each one-pixel line on a whole pixel row.
    const double y = std::floor(GainToY(r, g));
    p.setPen(grid);
    p.drawLine(QPointF(r.left, y), QPointF(r.right, y));
    const QString label = QString::asprintf("%+-.0fdB", g);
    p.setPen(kGridText);
    // Each label ends 3 px left of the plot and is centred on its line.
    p.drawText(QRectF(0, y - am.height() / 2.0, r.left - 3, am.height()),
               Qt::AlignRight | Qt::AlignVCenter, label);
  }
  for (double f : kGridFrequencies) {
    const double x = std::floor(FrequencyToX(r, f));
    p.setPen(grid);
    p.drawLine(QPointF(x, r.top + 1), QPointF(x, r.bottom));
  }
  p.setPen(kGridText);
  for (const FrequencyLabel& l : kFrequencyLabels) {
    const double x = FrequencyToX(r, l.frequency);
    const QString text = QString::fromLatin1(l.text);
    const int w = am.horizontalAdvance(text);
    // Labels are centred on their frequency, 4 px below the plot.
    TextAt(p, x - w / 2.0, r.bottom + 4, text);
  }
  backgroundValid_ = true;
}

void CEqPanel::PaintSelectedArea(QPainter& p, const PlotRect& r) {
  const int sel = model_.Selected();
  if (sel < 0) return;
  const EqBand& b = model_.Band(sel);
  const EqCurve area = model_.BandAreaCurve(sel);
  // Point 0 and point kCurvePoints+1 close the shape. The points between them hold the band's own
  // curve, sampled evenly across the plot width.
  std::vector<QPointF> pts(kCurvePoints + 2);
  for (int j = 1; j <= kCurvePoints; ++j)
    pts[j] =
        QPointF(r.left + (j - 1) * r.Width() / kCurvePoints, GainToY(r, Drawable(area[j - 1])));
  if (ClosesAlongBottom(b.type)) {
    // Pass bands close 20 px below the plot, outside the clip, so the closing edge is not seen.
    pts[0] = QPointF(pts[1].x(), r.bottom + 20);
    pts[kCurvePoints + 1] = QPointF(pts[kCurvePoints].x(), r.bottom + 20);
  } else {
    pts[0] = QPointF(r.left, GainToY(r, 0));
    pts[kCurvePoints + 1] = QPointF(r.right, GainToY(r, 0));
  }
  QColor fill = BandColor(sel);
  // A faint fill in the band's colour.
  fill.setAlpha(0x20);
  FillCardinalSplineArea(p, pts, kCurveTension, fill);
}

void CEqPanel::PaintCurve(QPainter& p, const PlotRect& r) {
  const EqCurve sum = model_.SumBankCurve();
  std::vector<QPointF> pts(kCurvePoints);
  for (int i = 0; i < kCurvePoints; ++i)
    pts[i] = QPointF(r.left + i * r.Width() / kCurvePoints, GainToY(r, Drawable(sum[i])));
  StrokeCardinalSpline(p, pts, kCurveTension, QPen(curveColor_, 2));
}

void CEqPanel::PaintOverlay(QPainter& p, const PlotRect& r) {
  for (const OverlayCurve& c : overlay_) {
    QPainterPath path;
    bool started = false;
    // Points are joined by straight lines in the order given. An overlay without points draws
    // nothing.
    for (const auto& [f, db] : c.points) {
      const QPointF at(FrequencyToX(r, f), GainToY(r, Drawable(db)));
      if (started) {
        path.lineTo(at);
      } else {
        path.moveTo(at);
        started = true;
      }
    }
    QPen pen(c.color, 1.5);
    pen.setStyle(c.style);
    p.strokePath(path, pen);
  }
}

// Around the ring's 18-pixel box: half its 2-pixel pen and a pixel of antialiasing.
constexpr int kRingMargin = 2;

void CEqPanel::PaintRing(QPainter& p, QRectF box, const QColor& base, bool selected) const {
  QColor outline = base, fill = base;
  outline.setAlpha(0x7F);
  fill.setAlpha(selected ? 0x50 : 0x25);
  p.setPen(QPen(outline, 2));
  p.setBrush(Qt::NoBrush);
  // Two arcs leave gaps left and right: an open ring (angles counter-clockwise in Qt).
  p.drawArc(box, -15 * 16, -150 * 16);
  p.drawArc(box, -195 * 16, -150 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  // The disc sits 2 px inside the 18 px box.
  p.drawEllipse(QRectF(box.x() + 2, box.y() + 2, 14, 14));
}

const QImage& CEqPanel::RingSprite(const QColor& base, bool selected) {
  // operator[] inserts a null image the first time a colour/pick pair is seen, and that image is
  // then drawn once. Map entries do not move, so the returned reference stays valid.
  QImage& sprite = ringSprites_[{base.rgba(), selected}];
  if (sprite.isNull()) {
    sprite =
        QImage(18 + 2 * kRingMargin, 18 + 2 * kRingMargin, QImage::Format_ARGB32_Premultiplied);
    sprite.fill(Qt::transparent);
    QPainter sp(&sprite);
    sp.setRenderHint(QPainter::Antialiasing, true);
    PaintRing(sp, QRectF(kRingMargin, kRingMargin, 18, 18), base, selected);
  }
  return sprite;
}

void CEqPanel::PaintHandle(QPainter& p, const PlotRect& r, int band) {
  const EqBand& b = model_.Band(band);
  const double x = FrequencyToX(r, b.frequency);
  const double y = GainToY(r, b.gain);
  // The square handle is 14 px, offset 2 px into the 18 px box that a ring would use.
  const int bx = static_cast<int>(x - 9) + 2, by = static_cast<int>(y - 9) + 2;
  const bool selected = band == model_.Selected();
  const QColor base = BandColor(band);
  QColor outline = base, fill = base;
  outline.setAlpha(0x7F);
  fill.setAlpha(selected ? 0x50 : 0x25);
  if (b.type == kEqPeaking) {
    const QRectF box(static_cast<int>(x - 9), static_cast<int>(y - 9), 18, 18);
    // Whole pixels on a plain device: the ready sprite gives the same pixels as drawing it.
    const QTransform& t = p.transform();
    // The sprite is only used when the painter has an integer translation and a device pixel ratio
    // of 1. Any other transform draws the ring directly.
    if (t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) &&
        t.dy() == std::floor(t.dy()) && p.device()->devicePixelRatioF() == 1.0) {
      p.drawImage(box.topLeft() - QPointF(kRingMargin, kRingMargin), RingSprite(base, selected));
    } else {
      PaintRing(p, box, base, selected);
    }
  } else {
    QPen dashed(outline, 1.5, Qt::DashLine);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRect(QRectF(bx, by, 14, 14));
    p.setPen(dashed);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(bx, by, 14, 14));
    if (selected) {
      // A picked handle that is not a peaking band also gets a red dashed line across the plot at
      // its frequency.
      p.setPen(QPen(QColor(255, 0, 0), 1.5, Qt::DashLine));
      p.drawLine(QPointF(x, r.top), QPointF(x, r.bottom));
    }
  }
  p.setFont(PointSizedFont(fonts_.axis, 8));
  p.setPen(base);
  // The band number, counted from 1, is centred on the handle.
  p.drawText(QRectF(x - 20, y - 20, 40, 40), Qt::AlignCenter, QString::number(band + 1));
}

void CEqPanel::PaintHoverTexts(QPainter& p, int band) {
  const PlotRect r = Plot();
  const EqBand& b = model_.Band(band);
  const double x = FrequencyToX(r, b.frequency);
  const double y = GainToY(r, b.gain);
  // A two-digit number shifts the texts 7 px left instead of 4.
  const int ax = static_cast<int>(std::lround(x - (band + 1 >= 10 ? 7 : 4)));
  const int ay = static_cast<int>(std::lround(y - 4));
  // A band below -0.01 dB has its three lines drawn above the handle, with the negative offsets;
  // any other band has them below.
  const bool above = b.gain < -0.01f;
  struct Line {
    const char* label;
    QString value;
    int below, aboveOffset;
  };
  const Line lines[] = {{"F:", QString::asprintf("%.0fHz", double(b.frequency)), 18, -42},
                        {"G:", QString::asprintf("%+-.1fdB", double(b.gain)), 27, -33},
                        {"Q:", QString::asprintf("%.2f", double(b.q)), 36, -24}};
  p.setFont(PointSizedFont(fonts_.axis, 8.4));
  for (const Line& l : lines) {
    const int d = above ? l.aboveOffset : l.below;
    // The width is estimated at 6 px per character plus 12. For "1000Hz" that is (36+12)/2 = 24,
    // so the label starts at ax-23 and the value at ax-11.
    const int half = (static_cast<int>(l.value.size()) * 6 + 12) / 2;
    p.setPen(kHoverLabel);
    TextAt(p, ax - half + 1, ay + d, QString::fromLatin1(l.label));
    p.setPen(kHoverValue);
    TextAt(p, ax - half + 13, ay + d, l.value);
  }
}

void CEqPanel::PaintInfoLine(QPainter& p, int band) {
  const EqBand& b = model_.Band(band);
  // The Chinese text fills %1 to %3 with the index, the frequency and the Q.
  const QString head =
      language_ == kEnglish
          ? QString::asprintf("Index=%d     Frequency=%.0fHz    Q=%.2f     Gain=", band + 1,
                              double(b.frequency), double(b.q))
          : QString::fromUtf8("EQ号=%1    频率=%2Hz    Q值=%3     增益=")
                .arg(band + 1)
                .arg(QString::asprintf("%.0f", double(b.frequency)))
                .arg(QString::asprintf("%.2f", double(b.q)));
  p.setFont(PointSizedFont(fonts_.label, 9));
  const QFontMetrics m(p.font());
  p.setPen(kInfoColor);
  TextAt(p, 36, 3, head);
  p.setPen(GainTextColor(b.gain));
  // The gain follows the head's measured width, in the colour GainTextColor gives.
  TextAt(p, 36 + m.horizontalAdvance(head), 3, QString::asprintf("%+-.1fdB ", double(b.gain)));
}

QRegion CEqPanel::ChangingRegion() const {
  // The BYPASS text covers the whole widget, so everything changes.
  if (bypass_) return rect();
  const PlotRect r = Plot();
  // The information line runs from the left edge along the top.
  QRegion region(0, 0, width(), kPlotTop + 4);
  // A spline bends a little past its points, and its pen and antialiasing add a few pixels.
  constexpr int kCurveMargin = 12;
  // The span starts at the 0 dB line, where a shaded area closes. It then grows to every point of
  // the sum and of the picked band's area, and adds a 12 px margin before being clipped to the
  // plot.
  double top = GainToY(r, 0), bottom = top;
  const auto spanOf = [&](const EqCurve& curve) {
    for (float db : curve) {
      const double y = GainToY(r, Drawable(db));
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  };
  spanOf(model_.SumBankCurve());
  const int sel = model_.Selected();
  if (sel >= 0) {
    spanOf(model_.BandAreaCurve(sel));
    // A pass band's area closes below the plot, so the region reaches its bottom.
    if (ClosesAlongBottom(model_.Band(sel).type)) bottom = r.bottom;
  }
  const QRect plot(static_cast<int>(r.left), static_cast<int>(r.top),
                   static_cast<int>(std::ceil(r.Width())) + 1,
                   static_cast<int>(std::ceil(r.Height())) + 1);
  region += QRect(plot.left(), static_cast<int>(top) - kCurveMargin, plot.width(),
                  static_cast<int>(bottom - top) + 2 * kCurveMargin)
                .intersected(plot);
  // Each handle with its number; the picked one with its texts and a crossover's line.
  for (int i = 0; i < model_.BandCount(); ++i) {
    const EqBand& b = model_.Band(i);
    if (b.type == kEqOff) continue;
    const int x = static_cast<int>(FrequencyToX(r, b.frequency));
    const int y = static_cast<int>(GainToY(r, b.gain));
    // 48 px around each handle covers its shape and number.
    region += QRect(x - 24, y - 24, 48, 48);
    // The picked or hovered handle also covers its hover texts. The region reaches 104 px to the
    // right and 72 px down, but 64 px to the left and up.
    if (i == sel || i == hover_) region += QRect(x - 64, y - 64, 168, 136);
    if (i == sel && b.type != kEqPeaking) region += QRect(x - 2, plot.top(), 5, plot.height());
  }
  return region;
}

void CEqPanel::Paint(QPainter& p) {
  // The cache is rebuilt when it was invalidated or the widget's size no longer matches it.
  if (!backgroundValid_ || background_.size() != size().expandedTo(QSize(1, 1))) PaintBackground();
  p.drawImage(0, 0, background_);
  const PlotRect r = Plot();
  // The curve width is brought up to date before the curves are read. PlaceHandles then matches
  // the handles to the current size.
  SyncPlotWidth();
  PlaceHandles();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.save();
  // The curves and overlays are clipped to the plot. The handles and texts drawn after the restore
  // are not.
  p.setClipRect(QRectF(r.left, r.top, r.Width(), r.Height()));
  PaintSelectedArea(p, r);
  PaintCurve(p, r);
  PaintOverlay(p, r);
  p.restore();
  // The sections of a crossover band sit on its handle: they go first so that the band the
  // user picks is drawn on top with its own number.
  const int pickable = PickRange();
  for (int i = pickable; i < model_.BandCount(); ++i)
    if (model_.Band(i).type != kEqOff) PaintHandle(p, r, i);
  // The min guards against a pickable count above the number of bands.
  for (int i = 0; i < std::min(pickable, model_.BandCount()); ++i)
    if (model_.Band(i).type != kEqOff) PaintHandle(p, r, i);
  const int sel = model_.Selected();
  if (sel >= 0) {
    // The picked band's texts are shown only while no band is hovered. A hovered band shows its
    // own texts instead.
    if (hover_ < 0 && model_.Band(sel).type != kEqOff) PaintHoverTexts(p, sel);
    PaintInfoLine(p, sel);
  }
  if (hover_ >= 0 && model_.Band(hover_).type != kEqOff) PaintHoverTexts(p, hover_);
  if (bypass_) {
    p.setFont(PixelSizedFont(fonts_.overlay, 72));
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("BYPASS"));
  }
}

void CEqPanel::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  Paint(p);
  // Outside the painted region the screen keeps what an earlier paint left there.
  shownChanging_ = (shownChanging_ - e->region()) | (ChangingRegion() & e->region());
}

QImage CEqPanel::Render() {
  QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  QPainter p(&image);
  // The same Paint path as the screen. It also rebuilds the caches, but shownChanging_ is not
  // updated.
  Paint(p);
  return image;
}

}  // namespace dsp::gui
