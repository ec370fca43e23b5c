// A smooth curve through points as a cubic Bezier path: each segment's control points lie along
// the line through the neighbouring points, scaled by the tension (0 gives straight segments).
#pragma once

#include <QPainterPath>
#include <QPointF>
#include <span>

namespace dsp::gui {

// The tension the equalizer curves are drawn with: close to the points, without overshoot at
// steep crossover slopes.
constexpr double kCurveTension = 0.1;

QPainterPath CardinalSplinePath(std::span<const QPointF> points, double tension);

}  // namespace dsp::gui
