// The dialog texts shipped with the program: the two table files the core's loader reads.
#include "app/console_app.h"
#include "i18n/language_table.h"

namespace dsp::gui {

namespace {

// Adapts a loaded LanguageTable to DialogTexts. Found strings become QString, while a miss passes
// through as nullopt, so callers can tell an absent text from an empty one.
class TableTexts final : public DialogTexts {
 public:
  explicit TableTexts(LanguageTable table) : table_(std::move(table)) {}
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

}  // namespace

// The returned loader captures the folder by value and does all the work on each call. On failure
// it fills problem and returns null, leaving the reporting to the caller.
LanguageLoader LanguageTablesIn(const QString& folder) {
  return [folder](int language, std::string& problem) -> std::unique_ptr<DialogTexts> {
    std::string dir = folder.toStdString();
    // An empty folder means the installed language directory is searched for on each call.
    if (dir.empty()) {
      if (const LanguageError e = FindLanguageDirectory(dir)) {
        problem = e.message;
        return nullptr;
      }
    }
    LanguageTable table;
    if (const LanguageError e = LoadLanguage(UiLanguageFromInt(language), dir, table)) {
      problem = e.message;
      return nullptr;
    }
    return std::make_unique<TableTexts>(std::move(table));
  };
}

// With the folder empty, every call of this loader searches for the installed tables.
LanguageLoader InstalledLanguageTables() {
  return LanguageTablesIn({});
}

}  // namespace dsp::gui
