// Texts a panel paints itself (axis labels, speaker names), with the rectangle each one takes.
// Panels place them before painting so that none runs off the panel or onto another, and a layout
// check reads the same rectangles to prove it.
#pragma once

#include <QRect>
#include <QString>
#include <vector>

namespace dsp::gui {

struct PaintedText {
  QString text;
  QRect rect;  // in the panel's client coordinates
};

class PaintedTexts {
 public:
  virtual ~PaintedTexts() = default;
  // Every text the panel paints at its current size, state and language.
  virtual std::vector<PaintedText> Texts() const = 0;
};

// Whether r keeps clear of every rectangle in placed, with gap pixels between.
inline bool ClearOf(const QRect& r, const std::vector<PaintedText>& placed, int gap = 2) {
  const QRect grown = r.adjusted(-gap, -gap, gap, gap);
  for (const PaintedText& t : placed)
    if (grown.intersects(t.rect)) return false;
  return true;
}

}  // namespace dsp::gui
