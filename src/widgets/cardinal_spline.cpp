#include "widgets/cardinal_spline.h"

namespace dsp::gui {

QPainterPath CardinalSplinePath(std::span<const QPointF> points, double tension) {
  QPainterPath path;
  if (points.empty()) return path;
  path.moveTo(points[0]);
  const size_t n = points.size();
  const double k = tension / 3.0;
  for (size_t i = 0; i + 1 < n; ++i) {
    const QPointF& p0 = points[i == 0 ? 0 : i - 1];
    const QPointF& p1 = points[i];
    const QPointF& p2 = points[i + 1];
    const QPointF& p3 = points[i + 2 < n ? i + 2 : n - 1];
    path.cubicTo(p1 + k * (p2 - p0), p2 - k * (p3 - p1), p2);
  }
  return path;
}

}  // namespace dsp::gui
