// Comparison of a rendered panel with its reference image kept beside the tests.
// UPDATE_REFERENCE=1 rewrites the reference instead.
#pragma once

#include <QImage>
#include <QString>
#include <QtTest>
#include <algorithm>
#include <cstdlib>
#include <utility>

namespace dsp::gui::test {

// Pixels whose channels differ by more than `level`; antialiasing and font rasterisation may
// move a few levels between library builds, a moved line or label moves far more.
inline int DifferingPixels(const QImage& a, const QImage& b, int level = 24) {
  int differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
      if (d > level) ++differing;
    }
  return differing;
}

// The most pixels differing by more than `level` inside one tile x tile square, and where: noise
// spreads thin, while a changed label, handle or line gathers in one spot (a wrong digit on a
// handle is a few dozen pixels).
inline std::pair<int, QPoint> WorstTile(const QImage& a, const QImage& b, int tile = 16,
                                        int level = 48) {
  std::pair<int, QPoint> worst{0, {}};
  for (int ty = 0; ty < a.height(); ty += tile)
    for (int tx = 0; tx < a.width(); tx += tile) {
      int n = 0;
      for (int y = ty; y < std::min(ty + tile, a.height()); ++y)
        for (int x = tx; x < std::min(tx + tile, a.width()); ++x) {
          const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
          n += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                         std::abs(qBlue(p) - qBlue(q))}) > level;
        }
      if (n > worst.first) worst = {n, QPoint(tx, ty)};
    }
  return worst;
}

// Empty when the image matches; otherwise what went wrong.
inline QString CompareWithReference(const QImage& rendered, const QString& path) {
  const QImage image = rendered.convertToFormat(QImage::Format_RGB32);
  if (qEnvironmentVariableIntValue("UPDATE_REFERENCE") == 1) {
    image.save(path);
    return {};
  }
  QImage reference(path);
  if (reference.isNull())
    return QStringLiteral("missing %1; run with UPDATE_REFERENCE=1").arg(path);
  reference = reference.convertToFormat(QImage::Format_RGB32);
  if (reference.size() != image.size()) return QStringLiteral("reference has another size");
  const int differing = DifferingPixels(image, reference);
  if (differing > image.width() * image.height() / 500)
    return QStringLiteral("%1 pixels differ from %2").arg(differing).arg(path);
  const auto [inTile, at] = WorstTile(image, reference);
  if (inTile > 4)
    return QStringLiteral("%1 pixels differ in the tile at %2,%3 of %4")
        .arg(inTile)
        .arg(at.x())
        .arg(at.y())
        .arg(path);
  return {};
}

inline const QString kPinnedFont = QStringLiteral("WenQuanYi Micro Hei");

}  // namespace dsp::gui::test
