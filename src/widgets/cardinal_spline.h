// A smooth curve through points as a cubic Bezier path: each segment's control points lie along
// the line through the neighbouring points, scaled by the tension (0 gives straight segments).
#pragma once

#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <span>

class QPainter;

namespace dsp::gui {

// The tension the equalizer curves are drawn with: close to the points, without overshoot at
// steep crossover slopes.
constexpr double kCurveTension = 0.1;

QPainterPath CardinalSplinePath(std::span<const QPointF> points, double tension);

// Strokes the curve with `pen` as drawPath(CardinalSplinePath(...)) would, but in pieces of
// kSplineStrokePiece spans. The raster engine walks the whole outline of a stroke once per band
// of lines it covers, so one long curve across a tall plot costs several times what its pieces
// do. The pieces meet with flat ends; square ends of the whole curve are kept. A round cap or
// join gives no saving and is drawn in one piece.
void StrokeCardinalSpline(QPainter& painter, std::span<const QPointF> points, double tension,
                          const QPen& pen);
constexpr int kSplineStrokePiece = 64;

// Fills the area the curve closes with the straight line from its last point back to its first,
// as fillPath() of the closed CardinalSplinePath would, in pieces of kSplineStrokePiece spans
// (see above). Pieces meet on vertical lines, so this needs a level closing line; any other is
// filled in one piece.
void FillCardinalSplineArea(QPainter& painter, std::span<const QPointF> points, double tension,
                            const QBrush& brush);

}  // namespace dsp::gui
