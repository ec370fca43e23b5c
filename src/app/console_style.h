// The console's widget style: the platform's own, with one cost taken out of the first paint.
// Fusion draws every group box frame from a PNG in Qt's resources, and its first load by file
// name makes Qt open every image-format plugin installed (to ask each whether it reads PNG), a
// millisecond or more before the first window appears. This style decodes that same PNG once with
// Qt's built-in reader and draws the frame exactly as Fusion does; every other element, and every
// other base style, is left to the base.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QProxyStyle>

class QWidget;

namespace dsp::gui {

class ConsoleStyle final : public QProxyStyle {
 public:
  // Wraps `base` (owned; when null, the platform's default style). The application takes
  // ownership of the style it is given.
  explicit ConsoleStyle(QStyle* base = nullptr);

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

  // Whether group box frames are drawn here (the base is Fusion and the image was read).
  bool DrawsGroupBoxFrames() const { return !groupBoxFrame_.isNull(); }

 private:
  QPixmap groupBoxFrame_;
};

// A label's text colour through its palette. A style sheet would do the same, but the first one
// in a window brings up Qt's style-sheet machinery for the whole start, and every change
// re-polishes the widget.
void SetTextColour(QWidget* widget, const QColor& colour);

}  // namespace dsp::gui
