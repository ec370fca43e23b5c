// Fonts of the painted panels are sized in pixels, so a panel draws alike on every screen.
#pragma once

#include <QFont>
#include <QString>

namespace dsp::gui {

inline QFont PixelSizedFont(const QString& family, int pixels, int weight = QFont::Normal) {
  QFont f(family);
  f.setPixelSize(pixels);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

// A point size at the 96 dpi the layouts were made for.
inline QFont PointSizedFont(const QString& family, double points, int weight = QFont::Normal) {
  return PixelSizedFont(family, static_cast<int>(points * 96.0 / 72.0 + 0.5), weight);
}

}  // namespace dsp::gui
