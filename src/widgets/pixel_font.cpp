#include "widgets/pixel_font.h"

#include <QFontDatabase>
#include <QHash>

namespace dsp::gui {

QFont DesignFont(const QString& family) {
  // Fonts are made on the user-interface thread only.
  static QHash<QString, bool> installed;
  auto it = installed.find(family);
  if (it == installed.end()) it = installed.insert(family, QFontDatabase::hasFamily(family));
  return it.value() ? QFont(family) : QFont();
}

}  // namespace dsp::gui
