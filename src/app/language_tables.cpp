// The dialog texts shipped with the program.
#include "app/console_app.h"

namespace dsp::gui {

LanguageLoader InstalledLanguageTables() {
  return [](int) -> std::unique_ptr<DialogTexts> { return nullptr; };
}

}  // namespace dsp::gui
