// Helpers for the tool-window tests: a console whose windows read the real language tables, and
// finding a window's controls by id. Expected packets are written out in the tests as hex.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

#include "app/console_app.h"
#include "app/tool_window_util.h"
#include "i18n/language_table.h"
#include "protocol/context.h"
#include "protocol/write_path.h"
#include "test_support.h"

namespace dsp::gui::test {

// The shipped tables, read from the source tree.
class SourceTableTexts final : public DialogTexts {
 public:
  explicit SourceTableTexts(LanguageTable t) : table_(std::move(t)) {}
  std::optional<QString> Title(int dialogId) const override { return Wrap(table_.Title(dialogId)); }
  std::optional<QString> Text(int dialogId, int controlId) const override {
    return Wrap(table_.Text(dialogId, controlId));
  }

 private:
  static std::optional<QString> Wrap(const std::optional<std::string>& s) {
    if (!s) return std::nullopt;
    return QString::fromStdString(*s);
  }
  LanguageTable table_;
};
inline LanguageLoader SourceTables() {
  return [](int language, std::string& problem) -> std::unique_ptr<DialogTexts> {
    LanguageTable table;
    if (const LanguageError e =
            LoadLanguage(UiLanguageFromInt(language), DSP_SOURCE_DIR "/data/lang", table)) {
      problem = e.message;
      return nullptr;
    }
    return std::make_unique<SourceTableTexts>(std::move(table));
  };
}

}  // namespace dsp::gui::test
