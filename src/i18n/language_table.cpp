/*
 * Turns a GBK profile file into the in-memory table of window texts. ParseLanguageTable splits the
 * bytes into lines, decodes each line to UTF-8 through one GbkDecoder and follows the section
 * headers. It stores the upper-cased keys of the String section in a map that only it may fill.
 * Value, Title, Text and Controls look keys up with the same upper-casing. LoadLanguage builds the
 * path from a folder that FindLanguageDirectory checked holds both table files, and
 * LoadLanguageTable reads it under the size limit before parsing.
 */
#include "i18n/language_table.h"

#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "util/file_io.h"

// Fixed at build time by src/i18n/CMakeLists.txt; the defaults match a plain /usr/local install.
#ifndef DSP_INSTALL_LANG_DIR
#define DSP_INSTALL_LANG_DIR "/usr/local/share/dsp-console"
#endif
#ifndef DSP_INSTALL_DATADIR_REL
#define DSP_INSTALL_DATADIR_REL "share"
#endif

namespace dsp {
namespace {

// Compared with the trimmed, upper-cased header text, so "[String]", "[string]" and "[ STRING ]"
// all open the section.
constexpr std::string_view kSection = "STRING";

// Changes ASCII letters only; the bytes of decoded UTF-8 text are above 0x7F and pass through
// unchanged.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Only space and tab are trimmed; a trailing CR is already removed before decoding.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Cuts UTF-8 text after `maxChars` characters (code points), never inside one.
void CutToChars(std::string& s, size_t maxChars) {
  // Counts lead bytes only. With maxChars 2 and "aéb" (61 C3 A9 62), the count reaches 2 at C3, A9
  // is skipped, and at 62 the string is cut to "aé". Text of maxChars characters or fewer is left
  // as it is.
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;  // continuation byte
    if (chars == maxChars) {
      s.resize(i);
      return;
    }
    ++chars;
  }
}

// One conversion descriptor per parse: iconv keeps shift state, so it is never shared.
class GbkDecoder {
 public:
  GbkDecoder() : cd_(iconv_open("UTF-8", "GBK")) {}
  ~GbkDecoder() {
    if (ok()) iconv_close(cd_);
  }
  GbkDecoder(const GbkDecoder&) = delete;
  GbkDecoder& operator=(const GbkDecoder&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Decodes one line; false when it is not GBK (an invalid or cut-off sequence).
  bool Decode(std::string_view in, std::string& out) {
    out.clear();
    // A call with all nulls returns the descriptor to its initial shift state, so an earlier line
    // that failed cannot affect this one.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // reset the state
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[1024];
    while (srcLeft > 0) {
      char* dst = buf;
      size_t dstLeft = sizeof buf;
      // Converts as much as fits in buf. E2BIG only means buf is full, so the output is appended
      // and the loop goes on; EILSEQ or EINVAL (a bad or cut-off sequence) end the decode.
      const size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      out.append(buf, static_cast<size_t>(dst - buf));
      if (r == static_cast<size_t>(-1) && errno != E2BIG) return false;
    }
    return true;
  }

 private:
  iconv_t cd_;
};

LanguageError Fail(const std::string& name, const std::string& reason) {
  return {name + ": " + reason};
}

}  // namespace

UiLanguage UiLanguageFromInt(int value) {
  return value == 1 ? UiLanguage::English : UiLanguage::Chinese;
}

LanguageError ParseLanguageTable(std::string_view bytes, const std::string& name,
                                 LanguageTable& out) {
  // Cleared first, so every error return below leaves the table empty.
  out.entries_.clear();
  if (bytes.size() > LanguageTable::kMaxFileBytes) {
    return Fail(name, "too large for a language table (more than " +
                          std::to_string(LanguageTable::kMaxFileBytes) + " bytes)");
  }
  if (bytes.find('\0') != std::string_view::npos) {
    return Fail(name, "holds NUL bytes; not a language table");
  }
  // Only a UTF-8 byte-order mark is recognised here; UTF-8 without one is handed to the GBK
  // decoder like any other text.
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    return Fail(name,
                "is UTF-8 text; language tables are GBK (generate them with scripts/gen-lang)");
  }
  GbkDecoder decoder;
  if (!decoder.ok()) {
    return Fail(name, "this system cannot decode GBK text (iconv has no \"GBK\" converter)");
  }

  std::map<std::string, std::string> entries;
  bool sawSection = false;
  bool inSection = false;
  size_t lineNo = 0;
  std::string text;
  while (!bytes.empty()) {
    ++lineNo;
    const size_t nl = bytes.find('\n');
    std::string_view raw = bytes.substr(0, nl);
    // The last line need not end in '\n'; when no newline is left, the rest of the bytes is
    // consumed.
    bytes.remove_prefix(nl == std::string_view::npos ? bytes.size() : nl + 1);
    if (raw.ends_with('\r')) raw.remove_suffix(1);

    // GBK trail bytes are never ASCII controls, so splitting before decoding is safe.
    if (!decoder.Decode(raw, text)) {
      return Fail(name, "line " + std::to_string(lineNo) + " is not GBK text");
    }
    const std::string_view line = TrimBlanks(text);
    // The comment and blank checks use the trimmed line, so indented "//" and ';' lines are
    // skipped too.
    if (line.empty() || line.starts_with("//") || line.starts_with(';')) continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      if (close == std::string_view::npos) {
        // A header without ']' closes any open String section but opens none.
        inSection = false;
        continue;
      }
      inSection = Upper(TrimBlanks(line.substr(1, close - 1))) == kSection;
      // Once any String section has been seen the table is valid, even if that section held no
      // entries.
      sawSection = sawSection || inSection;
      continue;
    }
    if (!inSection) continue;
    // Key and value are cut from the untrimmed decoded text and only the key is trimmed, so blanks
    // right after '=' stay in the value.
    const size_t eq = text.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Upper(TrimBlanks(std::string_view(text).substr(0, eq)));
    if (key.empty()) continue;
    std::string value = text.substr(eq + 1);  // to the end of the line, blanks and all
    CutToChars(value, LanguageTable::kMaxValueChars);
    // emplace leaves an existing key untouched, which keeps the first entry. Keys that differ only
    // in ASCII case become the same key after Upper.
    entries.emplace(key, std::move(value));  // the first entry of a key counts
  }
  if (!sawSection) return Fail(name, "no [String] section");
  out.entries_ = std::move(entries);
  return {};
}

LanguageError LoadLanguageTable(const std::string& path, LanguageTable& out) {
  // Reset first, so a failed read also leaves an empty table.
  out = LanguageTable{};
  std::vector<uint8_t> bytes;
  if (FileError e = ReadFileBytes(path, LanguageTable::kMaxFileBytes, bytes)) return {e.message};
  return ParseLanguageTable(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path, out);
}

std::optional<std::string> LanguageTable::Value(std::string_view key) const {
  const auto it = entries_.find(Upper(TrimBlanks(key)));
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> LanguageTable::Title(int dialogId) const {
  auto v = Value("IDD" + std::to_string(dialogId) + "_title");
  // An empty value counts as missing, so the window keeps its current caption.
  if (v && v->empty()) return std::nullopt;
  return v;
}

std::optional<std::string> LanguageTable::Text(int dialogId, int controlId) const {
  auto v = Value("IDD" + std::to_string(dialogId) + "_" + std::to_string(controlId));
  if (v && v->empty()) return std::nullopt;
  return v;
}

std::vector<std::pair<int, std::string>> LanguageTable::Controls(int dialogId) const {
  std::vector<std::pair<int, std::string>> out;
  const std::string prefix = "IDD" + std::to_string(dialogId) + "_";
  // The map is ordered by key, so every key with the prefix sits together from lower_bound on, and
  // the loop can stop at the first key that lacks it.
  for (auto it = entries_.lower_bound(prefix); it != entries_.end(); ++it) {
    const std::string& key = it->first;
    if (!key.starts_with(prefix)) break;
    const std::string_view rest = std::string_view(key).substr(prefix.size());
    // Only keys a lookup by number would find: plain decimal digits, no leading zero.
    if (rest.empty() || rest.size() > 9 || (rest.size() > 1 && rest.front() == '0')) continue;
    if (!std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    if (it->second.empty()) continue;
    out.emplace_back(std::stoi(std::string(rest)), it->second);
  }
  // The map orders keys as text ("10" before "9"), so the ids are sorted again by number.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

const char* LanguageFileName(UiLanguage language) {
  return language == UiLanguage::English ? "english.ini" : "chinese.ini";
}

std::string ExecutableDirectory() {
  std::error_code ec;
  // /proc/self/exe is the Linux link to the running binary; any error gives an empty folder.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().string();
}

std::vector<std::string> LanguageSearchDirectories(const std::string& executableDir) {
  namespace fs = std::filesystem;
  const std::string exeDir = executableDir.empty() ? ExecutableDirectory() : executableDir;
  std::vector<fs::path> candidates;
  if (!exeDir.empty()) {
    candidates.push_back(fs::path(exeDir) / "lang");
    // With the default build settings and exeDir /usr/local/bin, this normalises to
    // /usr/local/share/dsp-console. That is the same as the fixed folder, so the duplicate check
    // below keeps it only once.
    candidates.push_back(fs::path(exeDir) / ".." / DSP_INSTALL_DATADIR_REL / "dsp-console");
  }
  candidates.push_back(fs::path(DSP_INSTALL_LANG_DIR));
  std::vector<std::string> out;
  for (const fs::path& p : candidates) {
    const std::string s = p.lexically_normal().string();
    if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  }
  return out;
}

LanguageError FindLanguageDirectory(std::string& dir, const std::string& executableDir) {
  return FindLanguageDirectoryAmong(LanguageSearchDirectories(executableDir), dir);
}

LanguageError FindLanguageDirectoryAmong(const std::vector<std::string>& candidates,
                                         std::string& dir) {
  namespace fs = std::filesystem;
  dir.clear();
  std::string tried;
  for (const std::string& candidate : candidates) {
    std::error_code ec;
    // An error from is_regular_file counts as a missing file, so an unreadable folder is simply
    // passed over.
    if (fs::is_regular_file(fs::path(candidate) / LanguageFileName(UiLanguage::Chinese), ec) &&
        fs::is_regular_file(fs::path(candidate) / LanguageFileName(UiLanguage::English), ec)) {
      dir = candidate;
      return {};
    }
    // Collects the comma-separated list of folders for the error message.
    tried += (tried.empty() ? "" : ", ") + candidate;
  }
  return {"language tables not found (looked in " + tried + ")"};
}

LanguageError LoadLanguage(UiLanguage language, const std::string& dir, LanguageTable& out) {
  return LoadLanguageTable((std::filesystem::path(dir) / LanguageFileName(language)).string(), out);
}

}  // namespace dsp
