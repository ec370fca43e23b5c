/*
 * Builds the cardinal spline path and strokes or fills it, either whole or split into runs of
 * kSplineStrokePiece spans. AddSpans is the one place the Bezier segments are made, so a piece and
 * the whole path share every control point and the pieces line up exactly. Beyond only lengthens
 * the two ends where square caps are kept. Both drawing functions take the whole-path route for
 * short curves and for pen or shape cases that the pieces can't reproduce.
 */
#include "widgets/cardinal_spline.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace dsp::gui {

namespace {

// The spans [from, to) of the curve, appended to `path`, which already stands at points[from].
void AddSpans(QPainterPath& path, std::span<const QPointF> points, double tension, size_t from,
              size_t to) {
  const size_t n = points.size();
  // Each control arm is a third of the tension times the chord between the point's neighbours: at
  // kCurveTension 0.1, a point whose neighbours are 30 px apart gets arms of 1 px.
  const double k = tension / 3.0;
  for (size_t i = from; i < to && i + 1 < n; ++i) {
    // At the ends the missing neighbour is the end point itself, so the first and last arms run
    // along the end chord.
    const QPointF& p0 = points[i == 0 ? 0 : i - 1];
    const QPointF& p1 = points[i];
    const QPointF& p2 = points[i + 1];
    const QPointF& p3 = points[i + 2 < n ? i + 2 : n - 1];
    path.cubicTo(p1 + k * (p2 - p0), p2 - k * (p3 - p1), p2);
  }
}

// Half a pen width beyond `end`, away from `before`: where a square cap ends.
QPointF Beyond(QPointF end, QPointF before, double halfWidth) {
  const QPointF d = end - before;
  const double length = std::hypot(d.x(), d.y());
  // A zero-length or NaN end chord has no direction, so the cap extension is left off.
  if (!(length > 1e-9)) return end;
  return end + d * (halfWidth / length);
}

}  // namespace

QPainterPath CardinalSplinePath(std::span<const QPointF> points, double tension) {
  QPainterPath path;
  if (points.empty()) return path;
  path.moveTo(points[0]);
  AddSpans(path, points, tension, 0, points.size());
  return path;
}

void StrokeCardinalSpline(QPainter& painter, std::span<const QPointF> points, double tension,
                          const QPen& pen) {
  const size_t n = points.size();
  const bool squareEnds = pen.capStyle() == Qt::SquareCap;
  if (n <= static_cast<size_t>(kSplineStrokePiece) + 1 || pen.joinStyle() == Qt::RoundJoin ||
      !(squareEnds || pen.capStyle() == Qt::FlatCap)) {
    painter.strokePath(CardinalSplinePath(points, tension), pen);
    return;
  }
  QPen piecePen = pen;
  piecePen.setCapStyle(Qt::FlatCap);
  // A square cap is a flat one half a pen width further on.
  const double half = squareEnds ? piecePen.widthF() / 2 : 0;
  // For example, 130 points give pieces of spans 0–63, 64–127 and 128, each starting on the point
  // where the last one ended.
  for (size_t from = 0; from + 1 < n; from += kSplineStrokePiece) {
    const size_t to = std::min(from + kSplineStrokePiece, n - 1);
    QPainterPath piece;
    if (from == 0 && half > 0) {
      piece.moveTo(Beyond(points[0], points[1], half));
      piece.lineTo(points[0]);
    } else {
      piece.moveTo(points[from]);
    }
    AddSpans(piece, points, tension, from, to);
    if (to == n - 1 && half > 0) piece.lineTo(Beyond(points[n - 1], points[n - 2], half));
    painter.strokePath(piece, piecePen);
  }
}

void FillCardinalSplineArea(QPainter& painter, std::span<const QPointF> points, double tension,
                            const QBrush& brush) {
  const size_t n = points.size();
  if (n <= static_cast<size_t>(kSplineStrokePiece) + 1 || points[0].y() != points[n - 1].y()) {
    QPainterPath path = CardinalSplinePath(points, tension);
    path.closeSubpath();
    painter.fillPath(path, brush);
    return;
  }
  const double base = points[0].y();
  for (size_t from = 0; from + 1 < n; from += kSplineStrokePiece) {
    const size_t to = std::min(from + kSplineStrokePiece, n - 1);
    QPainterPath piece;
    piece.moveTo(points[from]);
    AddSpans(piece, points, tension, from, to);
    piece.lineTo(points[to].x(), base);
    piece.lineTo(points[from].x(), base);
    piece.closeSubpath();
    painter.fillPath(piece, brush);
  }
}

}  // namespace dsp::gui
