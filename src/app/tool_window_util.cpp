/*
 * Finds the first descendant of a window, searched recursively in findChildren order, whose
 * kControlIdProperty equals the id.
 */
#include "app/tool_window_util.h"

#include <QWidget>

namespace dsp::gui {

QWidget* ControlById(const QWidget* window, int controlId) {
  if (!window) return nullptr;
  for (QWidget* child : window->findChildren<QWidget*>()) {
    const QVariant id = child->property(kControlIdProperty);
    if (id.isValid() && id.toInt() == controlId) return child;
  }
  return nullptr;
}

}  // namespace dsp::gui
