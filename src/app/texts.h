// Texts the code produces exist as Chinese/English pairs; the language picks one.
#pragma once

#include <QColor>
#include <QString>

namespace dsp::gui {

constexpr int kChinese = 0;
constexpr int kEnglish = 1;

inline QString Pick(int language, const char* chinese, const char* english) {
  return QString::fromUtf8(language == kEnglish ? english : chinese);
}

inline const QString kWindowTitle = QString::fromUtf8("效果器调音软件v1.4.1");
inline const QColor kDialogBackground(240, 250, 255);

constexpr int kRefusalMs = 1100;

// Paints a window (and the children that inherit its palette) in the console's dialog colour.
void PaintDialogBackground(class QWidget* w);

}  // namespace dsp::gui
