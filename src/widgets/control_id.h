// Control ids on widgets: the language tables and the tests find a window's children by them.
#pragma once

namespace dsp::gui {

// Children of a window that take a text from the language table carry their control id here.
inline constexpr const char* kControlIdProperty = "controlId";

// Tags a child with its control id and hands it back, so a widget is made and tagged in one line.
template <typename W>
W* Tagged(W* widget, int controlId) {
  widget->setProperty(kControlIdProperty, controlId);
  return widget;
}

}  // namespace dsp::gui
