// The two text tables (Chinese, English) that label the console's windows.
//
// A table is a profile-style text file in the GBK code page with CR LF line ends:
//
//   [String]
//   //IDD_DIALOG_SET
//   IDD335_title=机器设置
//   IDD335_1190=随开关机保存
//
// "IDD<dialog>_title" is a window caption and "IDD<dialog>_<control>" a control's text. Lines
// starting with "//" name the dialog the following entries belong to; like blank lines they are
// no entries. The loader keeps the profile-reader rules the tables were written for:
//   - only entries of the section "String" count (section and key names compare without regard
//     to ASCII case; entries before the first section or in other sections are ignored);
//   - a key is the text before the first '=', without surrounding blanks; the value is the rest
//     of the line exactly as it stands (no quoting, trailing blanks kept: some texts end in one);
//   - when a key appears twice, the first entry counts;
//   - lines starting with ';' are comments too; a line without '=' is no entry;
//   - a value is cut to its first 999 characters (lookups have room for 999 plus the end mark).
//
// Missing keys. A key may exist in one table only (the Chinese table labels a few controls the
// English one leaves alone). Lookups return std::nullopt for a missing key and for an empty
// value; the window then KEEPS THE TEXT IT SHOWS NOW, so a control labelled in English stays
// English after a switch to Chinese when only the English table has its key. Never blank a
// control on a missing key.
//
// A table is immutable once loaded: const lookups may run on any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dsp {

// The language of the user interface; the integer is what the settings store keeps.
enum class UiLanguage : int { Chinese = 0, English = 1 };

// Maps any stored integer to a language: 1 is English, everything else Chinese (the default).
UiLanguage UiLanguageFromInt(int value);

struct LanguageError {
  std::string message;  // "NAME: reason", one line; empty on success
  explicit operator bool() const { return !message.empty(); }
};

class LanguageTable {
 public:
  static constexpr size_t kMaxValueChars = 999;
  static constexpr size_t kMaxFileBytes = 1 << 20;

  // The caption of a window, or nullopt (keep the current caption).
  std::optional<std::string> Title(int dialogId) const;
  // The text of one control of a window, or nullopt (keep the current text).
  std::optional<std::string> Text(int dialogId, int controlId) const;
  // Every labelled control of a window, (control id, UTF-8 text) by ascending control id;
  // empty values are left out. The caption is not included (see Title).
  std::vector<std::pair<int, std::string>> Controls(int dialogId) const;
  // Any key of the section, as the profile reader would look it up (case-insensitive).
  std::optional<std::string> Value(std::string_view key) const;

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  friend LanguageError ParseLanguageTable(std::string_view bytes, const std::string& name,
                                          LanguageTable& out);
  std::map<std::string, std::string> entries_;  // upper-cased key -> UTF-8 value
};

// Parses table bytes (GBK, CR LF or LF). `name` prefixes error messages (usually the path).
// On error `out` is left empty: a table is used whole or not at all.
LanguageError ParseLanguageTable(std::string_view bytes, const std::string& name,
                                 LanguageTable& out);

// Reads and parses one table file.
LanguageError LoadLanguageTable(const std::string& path, LanguageTable& out);

// "chinese.ini" or "english.ini".
const char* LanguageFileName(UiLanguage language);

// Where the table files are looked for, in order: "lang/" next to the executable (the build
// tree), "../share/dsp-console/" next to it (a relocated install), and the installed data folder
// fixed at build time. `executableDir` empty means the running program's own folder.
std::vector<std::string> LanguageSearchDirectories(const std::string& executableDir = {});

// The first search directory that holds both table files, or an error naming every place tried.
LanguageError FindLanguageDirectory(std::string& dir, const std::string& executableDir = {});
// The same over an explicit list of folders.
LanguageError FindLanguageDirectoryAmong(const std::vector<std::string>& candidates,
                                         std::string& dir);

// Loads the table of `language` from `dir` (from FindLanguageDirectory, or a test folder).
LanguageError LoadLanguage(UiLanguage language, const std::string& dir, LanguageTable& out);

// The folder of the running executable ("" when it cannot be found).
std::string ExecutableDirectory();

}  // namespace dsp
