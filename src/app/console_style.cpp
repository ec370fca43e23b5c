/*
 * Implements the proxy style. The constructor reads Fusion's group box frame image once, and
 * drawPrimitive draws group box frames from that image. Every other element, and every frame when
 * the base is not Fusion or the read failed, goes to the base style.
 */
#include "app/console_style.h"

#include <qdrawutil.h>

#include <QGroupBox>
#include <QImageReader>
#include <QMargins>
#include <QPalette>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>

namespace dsp::gui {

namespace {
const char kFusionGroupBoxImage[] =
    ":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png";
}  // namespace

ConsoleStyle::ConsoleStyle(QStyle* base) : QProxyStyle(base) {
  // The name is compared ignoring case. Any other base leaves groupBoxFrame_ null, so
  // DrawsGroupBoxFrames returns false.
  if (baseStyle()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0) return;
  // Named format, no detection: the built-in PNG reader, no plugin is loaded.
  QImageReader reader(QString::fromLatin1(kFusionGroupBoxImage), "png");
  reader.setAutoDetectImageFormat(false);
  const QImage image = reader.read();
  if (!image.isNull()) groupBoxFrame_ = QPixmap::fromImage(image);
}

void ConsoleStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
  if (element == PE_FrameGroupBox && !groupBoxFrame_.isNull()) {
    // Fusion's frame: below the title or check box, or close to the top when there is neither.
    constexpr int kTopGap = 3;
    // For a titled box, the frame's top is the gap plus the larger of the indicator height and the
    // font height; for example, 3 + max(13, 16) = 19 pixels down.
    int top = kTopGap;
    const auto* box = qobject_cast<const QGroupBox*>(widget);
    // A widget that is not a QGroupBox is treated as having a title.
    if (!box || box->isCheckable() || !box->title().isEmpty()) {
      top += std::max(baseStyle()->pixelMetric(PM_ExclusiveIndicatorHeight),
                      option->fontMetrics.height());
    }
    // The 6-pixel margins keep the image's corners and edges unstretched while its middle
    // stretches to fill the rect.
    qDrawBorderPixmap(painter, option->rect.adjusted(0, top, 0, 0), QMargins(6, 6, 6, 6),
                      groupBoxFrame_);
    return;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  // Returning early for an unchanged colour avoids setPalette and the palette change it sends to
  // the widget.
  if (palette.color(QPalette::WindowText) == colour) return;
  palette.setColor(QPalette::WindowText, colour);
  widget->setPalette(palette);
}

}  // namespace dsp::gui
