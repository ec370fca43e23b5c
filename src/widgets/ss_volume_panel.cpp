/*
 * Draws a room to scale with a metre grid, a listener and eight speakers, and lets the left button
 * drag any of them. Metres map into a plot rectangle sized from the widget and the widest left
 * label. Pixel positions are cached in objects_ for the size in placedFor_, so readers call
 * EnsurePlaced first. Paint reuses a background image of grid lines and labels until the room, the
 * fonts or the size change. It then draws the objects and the names that SpeakerLabels places
 * clear of the grid labels and of each other. Press picks an object, moves convert the pointer
 * back to metres and emit, and release ends the drag.
 */
#include "widgets/ss_volume_panel.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "widgets/pixel_font.h"

namespace dsp::gui {
namespace {

// Colours for the label text, the inner grid lines and the plot's edge lines.
const QColor kGridText(73, 90, 151);
const QColor kInnerLine(64, 64, 64);
const QColor kEdgeLine(128, 128, 128);

// Entry k-1 holds speaker k's name in both languages and the colour its name is painted in.
struct SpeakerLook {
  const char* zh;
  const char* en;
  QRgb color;
};
// In English the short names the page's speaker rows use.
constexpr SpeakerLook kSpeakers[8] = {
    {"前置左(L)", "L", qRgb(227, 207, 87)},     {"中置(CEN)", "CEN", qRgb(176, 224, 230)},
    {"前置右(R)", "R", qRgb(227, 207, 87)},     {"后环绕左(SBL)", "SBL", qRgb(65, 105, 225)},
    {"超低(SUB)", "SUB", qRgb(235, 142, 85)},   {"后环绕右(SBR)", "SBR", qRgb(65, 105, 225)},
    {"侧环绕左(SL)", "SL", qRgb(255, 153, 18)}, {"侧环绕右(SR)", "SR", qRgb(255, 153, 18)},
};
// Pixels kept free between two labels.
constexpr int kLabelGap = 4;

// A person seen from above the shoulders: head and torso.
QImage DrawListener(QSize size) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(QColor(30, 40, 60), 1));
  p.setBrush(QColor(70, 130, 200));
  QPainterPath torso;
  // The coordinates are fixed pixels fitted to kListenerImage (30 by 40); a different size would
  // crop the figure or leave empty space rather than scale it.
  torso.moveTo(2, 39);
  torso.cubicTo(2, 24, 8, 21, 15, 21);
  torso.cubicTo(22, 21, 28, 24, 28, 39);
  torso.closeSubpath();
  p.drawPath(torso);
  p.setBrush(QColor(245, 205, 165));
  p.drawEllipse(QRectF(8, 3, 14, 16));
  p.setBrush(QColor(60, 45, 35));
  p.drawChord(QRectF(8, 2, 14, 12), 0, 180 * 16);
  return img;
}

// A loudspeaker cabinet with a tweeter and a woofer, light enough for the red number on it.
QImage DrawSpeaker(QSize size) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  // The cabinet follows the image size, but the tweeter at y 6.5 and the woofer at y 21 are fixed,
  // fitted to the 35-pixel-high kSpeakerImage.
  const double cx = size.width() / 2.0;
  p.setPen(QPen(QColor(90, 90, 100), 1));
  p.setBrush(QColor(215, 215, 222));
  p.drawRoundedRect(QRectF(1.5, 1.5, size.width() - 3, size.height() - 3), 3, 3);
  p.setBrush(QColor(245, 245, 248));
  p.drawEllipse(QPointF(cx, 6.5), 3, 3);
  p.drawEllipse(QPointF(cx, 21), 9, 9);
  p.setPen(QPen(QColor(160, 160, 170), 1));
  p.drawEllipse(QPointF(cx, 21), 5, 5);
  return img;
}

QString GridLabel(const char* sign, int i) {
  // The centre line reads 0; the others read like +2m.
  return i == 0 ? QStringLiteral("0") : QString::asprintf("%s%dm", sign, i);
}

QString EdgeLabel(const char* sign, int n, float frac) {
  // Labels the room's half extent: length 5 gives n = 3 and frac 0.5, so 3 - 1 + 0.5 gives +2.5m;
  // length 4 gives frac 0 and +2m.
  return frac != 0 ? QString::asprintf("%s%.1fm", sign, static_cast<double>(n - 1 + frac))
                   : QString::asprintf("%s%.0fm", sign, static_cast<double>(n));
}

}  // namespace

CSSVolumePanel::CSSVolumePanel(QWidget* parent) : QWidget(parent) {
  for (int o = 0; o < kObjects; ++o) objects_[o].index = o;
  listener_ = DrawListener(kListenerImage);
  speaker_ = DrawSpeaker(kSpeakerImage);
  // Opaque painting is allowed because Paint always covers the whole widget with the background
  // image.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Places every object now, so positions are valid before the first resize or paint.
  PlaceAll();
}

QColor CSSVolumePanel::SpeakerColor(int k) {
  // Returns an invalid QColor outside speakers 1..8.
  return k >= 1 && k <= 8 ? QColor(kSpeakers[k - 1].color) : QColor();
}

QString CSSVolumePanel::SpeakerLabel(int k, int language) {
  if (k < 1 || k > 8) return {};
  // Language 1 picks the short English name; every other value picks the other name.
  return QString::fromUtf8(language == 1 ? kSpeakers[k - 1].en : kSpeakers[k - 1].zh);
}

int CSSVolumePanel::LeftMargin() const {
  const QFontMetrics fm(GridFont());
  // The left labels come from the room's length, so the same n and frac as the Y labels in
  // GridMarks are measured here.
  const int n = static_cast<int>(std::ceil(length_ / 2));
  const float frac = length_ * 0.5f - std::trunc(length_ * 0.5f);
  int widest = 0;
  for (const char* sign : {"+", "-"}) {
    widest = std::max(widest, fm.horizontalAdvance(EdgeLabel(sign, n, frac)));
    widest = std::max(widest, fm.horizontalAdvance(GridLabel(sign, std::max(0, n - 1))));
  }
  // The 5 matches the gap GridMarks leaves between a label and the plot, plus 3 more pixels; the
  // margin is never less than kInset.
  return std::max(kInset, widest + 5 + 3);
}

QRect CSSVolumePanel::Plot() const {
  const int left = LeftMargin();
  const int roomW = std::max(1, width() - left - kInset),
            roomH = std::max(1, height() - 2 * kInset);
  // One scale for both directions: a square room is drawn square.
  const double scale =
      std::min(roomW / static_cast<double>(width_), roomH / static_cast<double>(length_));
  // Example: a 400 by 300 panel with left margin 40 leaves 330 by 240; a 4 by 4 room takes scale
  // min(82.5, 60) = 60, giving a 240 by 240 plot at x 40 + 45 = 85, y 30.
  const int w = static_cast<int>(scale * width_), h = static_cast<int>(scale * length_);
  const int x = left + (roomW - w) / 2, y = kInset + (roomH - h) / 2;
  // Built from two corners, so right - left equals w, which ToPixel and GridMarks use as the
  // plot's span.
  return QRect(QPoint(x, y), QPoint(x + w, y + h));
}

QPoint CSSVolumePanel::ToPixel(float x, float y) const {
  const QRect plot = Plot();
  const float plotW = static_cast<float>(plot.right() - plot.left());
  const float plotH = static_cast<float>(plot.bottom() - plot.top());
  // x = -width/2 maps to the left edge and +width/2 to the right; y is flipped so that +length/2,
  // the front, is the top row. With width 4 and a 240-pixel span, x = 1 lands 180 pixels from the
  // left.
  const float px = static_cast<float>(plot.left()) + plotW / width_ * (width_ / 2 + x);
  const float py = static_cast<float>(plot.top()) + plotH / length_ * (length_ / 2 - y);
  return QPoint(static_cast<int>(std::trunc(px)), static_cast<int>(std::trunc(py)));
}

void CSSVolumePanel::PlaceAll() const {
  for (Object& o : objects_) {
    const QPoint p = ToPixel(o.x, o.y);
    o.px = p.x();
    o.py = p.y();
  }
  // Recording the size lets EnsurePlaced skip this work until the widget size changes.
  placedFor_ = size();
}

void CSSVolumePanel::EnsurePlaced() const {
  if (placedFor_ != size()) PlaceAll();
}

const CSSVolumePanel::Object& CSSVolumePanel::ObjectAt(int o) const {
  EnsurePlaced();
  // at() throws for an index outside 0..8.
  return objects_.at(static_cast<size_t>(o));
}

void CSSVolumePanel::SetRoomSize(float width, float length) {
  // A zero or negative size would divide by zero in the mapping; the page never asks for one.
  width_ = width > 0 ? width : 1;
  length_ = length > 0 ? length : 1;
  // The plot's scale and the grid both follow the room, so the background is rebuilt and the pixel
  // positions are recomputed; positions in metres are kept.
  backgroundValid_ = false;
  PlaceAll();
  update();
}

void CSSVolumePanel::SetLanguage(int language) {
  // Names are drawn on each paint, not into the background, so a repaint is enough.
  if (language == language_) return;
  language_ = language;
  update();
}

void CSSVolumePanel::SetObjectPosition(int o, float x, float y) {
  if (o < 0 || o >= kObjects) return;
  // Repositions the other objects for the current size first, so placedFor_ holds for all nine
  // once this one is set.
  EnsurePlaced();
  Object& obj = objects_[o];
  obj.x = x;
  obj.y = y;
  const QPoint p = ToPixel(x, y);
  obj.px = p.x();
  obj.py = p.y();
  update();
}

void CSSVolumePanel::SetFonts(const Fonts& fonts) {
  fonts_ = fonts;
  // Font widths decide the left margin and the label boxes, so the background is rebuilt.
  backgroundValid_ = false;
  update();
}

QFont CSSVolumePanel::GridFont() const {
  QFont f = PixelSizedFont(fonts_.grid, 13);
  f.setStyleHint(QFont::SansSerif);
  return f;
}

QFont CSSVolumePanel::LabelFont() const {
  QFont f = DesignFont(fonts_.text);
  f.setPointSize(8);
  f.setStyleHint(QFont::SansSerif);
  return f;
}

std::vector<CSSVolumePanel::GridMark> CSSVolumePanel::GridMarks() const {
  std::vector<GridMark> marks;
  const QRect plot = Plot();
  const QFontMetrics fm(GridFont());
  const int plotW = plot.right() - plot.left(), plotH = plot.bottom() - plot.top();

  // Lines of constant Y, labelled to the left of the plot.
  {
    // n = ceil(length/2) lines per side, counting the centre, spaced step = trunc(plotH/length)
    // pixels per metre. Length 5 on a 250-pixel plot gives n = 3 and step 50: lines at 0, ±1 and
    // ±2 m, with the edges labelled ±2.5m.
    const int n = static_cast<int>(std::ceil(length_ / 2));
    const float frac = length_ * 0.5f - std::trunc(length_ * 0.5f);
    const int step = static_cast<int>(std::trunc(static_cast<float>(plotH) / length_));
    const int yc = (plot.top() + plot.bottom()) / 2;
    auto add = [&](int y, QString label, bool edge) {
      const int w = fm.horizontalAdvance(label), h = fm.height();
      // The label box ends 5 pixels left of the plot and is centred on its line.
      marks.push_back({false, y, label, edge, QRect(plot.left() - w - 5, y - h / 2, w, h)});
    };
    for (int i = 0; i < n; ++i) {
      // Positive Y is upward, toward the front; for the X lines below, positive is to the right.
      add(yc - i * step, GridLabel("+", i), false);
      if (i != 0) add(yc + i * step, GridLabel("-", i), false);
    }
    add(plot.top(), EdgeLabel("+", n, frac), true);
    add(plot.bottom(), EdgeLabel("-", n, frac), true);
  }
  // Lines of constant X, labelled below the plot.
  {
    const int n = static_cast<int>(std::ceil(width_ / 2));
    const float frac = width_ * 0.5f - std::trunc(width_ * 0.5f);
    const int step = static_cast<int>(std::trunc(static_cast<float>(plotW) / width_));
    const int xc = (plot.left() + plot.right()) / 2;
    auto add = [&](int x, QString label, bool edge) {
      const int w = fm.horizontalAdvance(label), h = fm.height();
      // The label is centred under its line, 3 pixels below the plot.
      marks.push_back({true, x, label, edge, QRect(x - w / 2, plot.bottom() + 3, w, h)});
    };
    for (int i = 0; i < n; ++i) {
      add(xc - i * step, GridLabel("-", i), false);
      if (i != 0) add(xc + i * step, GridLabel("+", i), false);
    }
    add(plot.left(), EdgeLabel("-", n, frac), true);
    add(plot.right(), EdgeLabel("+", n, frac), true);
  }
  // Where labels would run together (a deep room on a small panel, the 2 m line beside the edge
  // of a 5 m room) the centre keeps its label first, then the edges, then the lines nearest the
  // centre; a line whose label finds no room stays unlabelled.
  std::vector<size_t> order(marks.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto weight = [&](const GridMark& m) {
    if (m.label == QStringLiteral("0")) return 0;
    return m.edge ? 1 : 2;
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return weight(marks[a]) < weight(marks[b]); });
  std::vector<PaintedText> kept;
  for (size_t i : order) {
    GridMark& m = marks[i];
    // ClearOf tests the box against the labels already kept, with kLabelGap pixels between them.
    if (ClearOf(m.labelRect, kept, kLabelGap)) {
      kept.push_back({m.label, m.labelRect});
    } else {
      // Only the label is dropped; PaintBackground still draws the line.
      m.label.clear();
      m.labelRect = QRect();
    }
  }
  return marks;
}

std::vector<PaintedText> CSSVolumePanel::SpeakerLabels() const {
  EnsurePlaced();
  std::vector<PaintedText> taken;
  // Surviving grid labels go into taken first so that speaker names avoid them. Each name is then
  // added as it is placed, so speaker 1 chooses before speaker 8.
  for (const GridMark& m : GridMarks())
    if (!m.label.isEmpty()) taken.push_back({m.label, m.labelRect});
  const size_t gridLabels = taken.size();
  const QFontMetrics lm(LabelFont());
  // half is 17 for the 35-pixel speaker image; names start 2 pixels beyond its bottom or top edge.
  const int half = speaker_.height() / 2, h = lm.height();
  for (int k = 1; k <= 8; ++k) {
    const Object& o = objects_[static_cast<size_t>(k)];
    const QString text = SpeakerLabel(k, language_);
    const int w = lm.horizontalAdvance(text) + 2;
    // Centred under the speaker, held inside the panel at its sides.
    const int left = std::clamp(o.px - w / 2, 0, std::max(0, width() - w));
    const int below = o.py + half + 2, above = o.py - half - 2 - h;
    // Under the speaker where there is room, else above it, else a line further off.
    const int tops[] = {below, above, below + h, above - h, below + 2 * h, above - 2 * h};
    QRect chosen;
    for (int top : tops) {
      const QRect r(left, top, w, h);
      // A place must lie wholly inside the widget and clear of every text already taken.
      if (rect().contains(r) && ClearOf(r, taken, kLabelGap)) {
        chosen = r;
        break;
      }
    }
    if (chosen.isNull())
      chosen = QRect(left, std::clamp(below, 0, std::max(0, height() - h)), w, h);
    taken.push_back({text, chosen});
  }
  // Each speaker added exactly one entry, so the result holds eight names, with speaker k at index
  // k-1.
  return {taken.begin() + static_cast<std::ptrdiff_t>(gridLabels), taken.end()};
}

std::vector<PaintedText> CSSVolumePanel::Texts() const {
  std::vector<PaintedText> texts;
  // Grid labels come first, then speaker names, as they are painted; GridMarks runs again inside
  // SpeakerLabels and gives the same marks.
  for (const GridMark& m : GridMarks())
    if (!m.label.isEmpty()) texts.push_back({m.label, m.labelRect});
  for (PaintedText& t : SpeakerLabels()) texts.push_back(std::move(t));
  return texts;
}

void CSSVolumePanel::PaintBackground() {
  // At least 1 by 1, so a zero-sized widget still gets an image; opaque format and a black fill,
  // since the panel paints opaque.
  background_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  background_.fill(Qt::black);
  QPainter p(&background_);
  p.setFont(GridFont());
  const QRect plot = Plot();
  for (const GridMark& m : GridMarks()) {
    p.setPen(QPen(m.edge ? kEdgeLine : kInnerLine, 1, Qt::SolidLine));
    if (m.vertical)
      p.drawLine(m.position, plot.top(), m.position, plot.bottom());
    else
      p.drawLine(plot.left(), m.position, plot.right(), m.position);
    // Every mark's line is drawn; only marks whose label survived get text.
    if (m.label.isEmpty()) continue;
    p.setPen(kGridText);
    p.drawText(m.labelRect, Qt::AlignCenter, m.label);
  }
  backgroundValid_ = true;
}

void CSSVolumePanel::PaintObjects(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  QFont number = DesignFont(fonts_.text);
  number.setPointSize(12);
  number.setBold(true);
  number.setStyleHint(QFont::SansSerif);
  for (const Object& o : objects_) {
    // In objects_ order the listener comes first, so speakers are drawn over it; each image is
    // centred on its pixel position.
    const QImage& img = o.index == 0 ? listener_ : speaker_;
    p.drawImage(o.px - img.width() / 2, o.py - img.height() / 2, img);
    if (o.index == 0) continue;
    p.setFont(number);
    p.setPen(QColor(255, 0, 0));
    const QString digits = QString::number(o.index);
    const QRect box = QFontMetrics(number).boundingRect(digits);
    // The speaker number is centred in its bounding box, padded by 4 pixels on each side.
    p.drawText(QRect(o.px - box.width() / 2 - 4, o.py - box.height() / 2 - 4, box.width() + 8,
                     box.height() + 8),
               Qt::AlignCenter, digits);
  }
  // Names last, so that no speaker standing near another hides its neighbour's name.
  const std::vector<PaintedText> labels = SpeakerLabels();
  p.setFont(LabelFont());
  for (int k = 1; k <= 8; ++k) {
    p.setPen(SpeakerColor(k));
    // SpeakerLabels returns speaker k at index k-1.
    const PaintedText& t = labels[static_cast<size_t>(k - 1)];
    p.drawText(t.rect, Qt::AlignLeft | Qt::AlignTop, t.text);
  }
}

void CSSVolumePanel::Paint(QPainter& p) {
  // The size check also rebuilds the background when the widget's size changed without a resize
  // event reaching it, or when Render runs first.
  if (!backgroundValid_ || background_.size() != size().expandedTo(QSize(1, 1))) PaintBackground();
  p.drawImage(0, 0, background_);
  // Positions are brought to the current size before the objects and names are drawn.
  EnsurePlaced();
  PaintObjects(p);
}

QImage CSSVolumePanel::Render() {
  QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  QPainter p(&image);
  // Paint covers the whole image with the background first, so the new image needs no fill.
  Paint(p);
  return image;
}

void CSSVolumePanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Paint(p);
}

void CSSVolumePanel::resizeEvent(QResizeEvent*) {
  // Pixel positions follow the new size at once; the background is rebuilt at the next paint.
  backgroundValid_ = false;
  PlaceAll();
}

void CSSVolumePanel::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPoint at = e->position().toPoint();
  EnsurePlaced();
  // The listener comes first, so it wins over a speaker standing on the same spot.
  for (const Object& o : objects_) {
    // A hit lies within 15 pixels of the object's centre in both directions, which is a square
    // rather than a circle; the first hit in objects_ order wins.
    if (std::abs(o.px - at.x()) < kPickReach && std::abs(o.py - at.y()) < kPickReach) {
      // picked_ keeps its value after release, until the next pick.
      dragging_ = true;
      picked_ = o.index;
      emit ObjectPicked(o);
      return;
    }
  }
}

void CSSVolumePanel::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_ || picked_ < 0) return;
  EnsurePlaced();
  const QRect plot = Plot();
  const QPoint at = e->position().toPoint();
  // The pointer is held inside the plot, so a drag cannot leave the room; the max keeps clamp's
  // bounds in order.
  const int px = std::clamp(at.x(), plot.left(), std::max(plot.left(), plot.right()));
  const int py = std::clamp(at.y(), plot.top(), std::max(plot.top(), plot.bottom()));
  const float plotW = static_cast<float>(plot.right() - plot.left());
  const float plotH = static_cast<float>(plot.bottom() - plot.top());
  if (plotW <= 0 || plotH <= 0) return;  // no plot to drag in
  Object& o = objects_[picked_];
  // Converts pixels back to metres from the plot's centre: at 60 pixels per metre, a pointer 90
  // pixels right of centre gives x = 1.5. y is negated, as in ToPixel.
  o.x = static_cast<float>(px - (plot.left() + plot.right()) / 2) / (plotW / width_);
  o.y = static_cast<float>((plot.top() + plot.bottom()) / 2 - py) / (plotH / length_);
  // The pixel position takes the clamped pointer directly rather than going through ToPixel.
  o.px = px;
  o.py = py;
  emit ObjectMoved(o);
  // repaint draws at once instead of queueing a paint as update does.
  repaint();
}

void CSSVolumePanel::mouseReleaseEvent(QMouseEvent* e) {
  // Only a left release ends the drag; picked_ is kept.
  if (e->button() == Qt::LeftButton) dragging_ = false;
}

}  // namespace dsp::gui
