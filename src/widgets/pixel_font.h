// The fonts of the console's own drawings and dialogs. They were designed with Windows families
// (宋体, 黑体, Arial, Tahoma). Where such a family is installed it is used; elsewhere the
// application's font stands in, with the CJK fallback it already has. Asking Qt for a family the
// machine lacks makes it search every font for the nearest one, once per family and script.
#pragma once

#include <QFont>
#include <QString>

namespace dsp::gui {

// The family when installed, otherwise the application's font; decided once per family.
QFont DesignFont(const QString& family);

// Fonts of the painted panels are sized in pixels, so a panel draws alike on every screen.
inline QFont PixelSizedFont(const QString& family, int pixels, int weight = QFont::Normal) {
  QFont f = DesignFont(family);
  f.setPixelSize(pixels);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

// A point size at the 96 dpi the layouts were made for.
inline QFont PointSizedFont(const QString& family, double points, int weight = QFont::Normal) {
  return PixelSizedFont(family, static_cast<int>(points * 96.0 / 72.0 + 0.5), weight);
}

}  // namespace dsp::gui
