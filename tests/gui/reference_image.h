// Comparison of a rendered panel with its reference image kept beside the tests.
// UPDATE_REFERENCE=1 rewrites the reference instead.
#pragma once

#include <QImage>
#include <QString>
#include <QtTest>
#include <algorithm>
#include <cstdlib>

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

// Empty when the image matches; otherwise what went wrong.
inline QString CompareWithReference(const QImage& rendered, const QString& path) {
  const QImage image = rendered.convertToFormat(QImage::Format_RGB32);
  if (qEnvironmentVariableIntValue("UPDATE_REFERENCE") == 1) {
    image.save(path);
    return {};
  }
  QImage reference(path);
  if (reference.isNull()) return QStringLiteral("missing %1; run with UPDATE_REFERENCE=1").arg(path);
  reference = reference.convertToFormat(QImage::Format_RGB32);
  if (reference.size() != image.size()) return QStringLiteral("reference has another size");
  const int differing = DifferingPixels(image, reference);
  if (differing > image.width() * image.height() / 500)
    return QStringLiteral("%1 pixels differ from %2").arg(differing).arg(path);
  return {};
}

inline const QString kPinnedFont = QStringLiteral("WenQuanYi Micro Hei");

}  // namespace dsp::gui::test
