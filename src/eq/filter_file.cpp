/*
 * Turns the text of an equalizer filter-settings file into a FilterFileResult: a preamp, filters
 * with type, values and any per-line problem, a count of ignored lines and a guessed format.
 * ParseFilterFile refuses oversized, binary or blank input, then walks the text line by line. Each
 * line is tried as a header, then a preamp, then a filter line; ReadFilterLine hands the words
 * before Fc to Classify and the rest to ReadValues. A refusal carries an error code with English
 * text from FilterFileErrorText. ReadFilterFile reads the file under the same size bound and maps
 * its read errors onto these codes.
 */
#include "eq/filter_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "eq/text_fields.h"

namespace dsp {
namespace {

bool IsBlank(char c) {
  return IsBlankChar(c);
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// toupper gets an unsigned char because a negative char value is outside its domain.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && Upper(s.substr(0, prefix.size())) == Upper(prefix);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && Upper(a) == Upper(b);
}

// Splits on blanks; a hard space between two digits joins them ("1 000" is one thousand).
std::vector<std::string> Tokens(std::string_view line) {
  std::vector<std::string> out;
  std::string cur;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // The hard space is dropped only with a digit on both sides; anywhere else it goes through the
    // blank test like any other character.
    if (c == kHardSpace && !cur.empty() && IsDigit(cur.back()) && i + 1 < line.size() &&
        IsDigit(line[i + 1]))
      continue;
    if (IsBlank(c)) {
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

std::optional<double> Number(std::string_view s, std::string_view* rest = nullptr) {
  return ParseDecimal(s, rest);
}

// Names are stored upper-cased with single blanks, the form Classify builds, so lookup is a plain
// comparison.
struct KindName {
  std::string_view name;
  FileFilterKind kind;
};
// Type names of both programs; REW writes some with a blank ("LS Q"), APO without ("LSQ").
constexpr std::array<KindName, 27> kKindNames = {{
    {"PK", FileFilterKind::Peaking},
    {"PEQ", FileFilterKind::Peaking},
    {"MODAL", FileFilterKind::Peaking},
    {"LP", FileFilterKind::LowPass},
    {"LPQ", FileFilterKind::LowPass},
    {"LP Q", FileFilterKind::LowPass},
    {"HP", FileFilterKind::HighPass},
    {"HPQ", FileFilterKind::HighPass},
    {"HP Q", FileFilterKind::HighPass},
    {"LP1", FileFilterKind::LowPassFirstOrder},
    {"HP1", FileFilterKind::HighPassFirstOrder},
    {"LS", FileFilterKind::LowShelf},
    {"LSC", FileFilterKind::LowShelf},
    {"LS Q", FileFilterKind::LowShelf},
    {"LSQ", FileFilterKind::LowShelf},
    {"HS", FileFilterKind::HighShelf},
    {"HSC", FileFilterKind::HighShelf},
    {"HS Q", FileFilterKind::HighShelf},
    {"HSQ", FileFilterKind::HighShelf},
    {"NO", FileFilterKind::Notch},
    {"NOTCH", FileFilterKind::Notch},
    {"NOTCH Q", FileFilterKind::Notch},
    {"AP", FileFilterKind::AllPass},
    {"ALL PASS", FileFilterKind::AllPass},
    {"BP", FileFilterKind::BandPass},
    {"L-T", FileFilterKind::LinkwitzTransform},
    {"NONE", FileFilterKind::None},
}};

// Sorts the type words into a kind; a trailing "12 dB" / "6dB" of a shelf is its slope.
void Classify(const std::vector<std::string>& words, FileFilter& f) {
  // typeText keeps the words as written, rejoined with single blanks; the kind is matched on an
  // upper-cased copy with any slope removed.
  std::string joined;
  for (const std::string& w : words) joined += (joined.empty() ? "" : " ") + w;
  f.typeText = joined;
  std::vector<std::string> base = words;
  std::optional<double> slope;
  // A slope written as two words ("12 dB") is removed only when the first word parses as a number.
  // Otherwise both words stay in the name and the kind comes out Unknown.
  if (base.size() >= 2 && EqualsNoCase(base.back(), "dB")) {
    slope = Number(base[base.size() - 2]);
    if (slope) base.resize(base.size() - 2);
  } else if (base.size() >= 2) {
    // A slope glued to its unit ("6dB") counts only when the number is followed by exactly dB.
    std::string_view rest;
    const auto v = Number(base.back(), &rest);
    if (v && EqualsNoCase(rest, "dB")) {
      slope = v;
      base.pop_back();
    }
  }
  std::string name;
  for (const std::string& w : base) {
    if (!name.empty()) name += ' ';
    name += Upper(w);
  }
  f.kind = FileFilterKind::Unknown;
  // Every entry is compared, so a name not in the table leaves the kind Unknown.
  for (const KindName& k : kKindNames)
    if (k.name == name) f.kind = k.kind;
  if (!slope) return;
  const bool shelf = f.kind == FileFilterKind::LowShelf || f.kind == FileFilterKind::HighShelf;
  // A slope is kept only on LS, HS, LSC and HSC; on any other kind, including the Q shelves, it
  // makes the type Unknown. Examples: "LS 12 dB" gives LowShelf with a Fixed 12 dB slope, "HSC
  // 6dB" a PerOctave 6 dB slope, "PK 12 dB" is Unknown.
  if (!shelf || (name != "LS" && name != "HS" && name != "LSC" && name != "HSC")) {
    f.kind = FileFilterKind::Unknown;
    return;
  }
  f.slopeKind = (name == "LS" || name == "HS") ? ShelfSlope::Fixed : ShelfSlope::PerOctave;
  f.slopeDb = *slope;
}

// "Fc 63,8 Hz Gain -5,0 dB Q 4,00" / "BW Oct 0.5"; units may be glued to the number.
void ReadValues(const std::vector<std::string>& t, size_t i, FileFilter& f) {
  // Reads the value after a keyword into one field and advances the shared index i. A unit glued
  // to the number must be the expected one, and a unit given as its own word is skipped. Q and BW
  // pass an empty unit, so any text glued to their number is an error.
  const auto take = [&](std::optional<double>& into, std::string_view what, std::string_view unit) {
    if (i >= t.size()) {
      f.problem = "no number after " + std::string(what);
      return false;
    }
    std::string_view rest;
    const auto v = Number(t[i], &rest);
    if (!v || !(rest.empty() || EqualsNoCase(rest, unit))) {
      f.problem = "not a number after " + std::string(what) + ": " + t[i];
      return false;
    }
    into = v;
    ++i;
    // Example: "Fc 100 Hz" consumes three tokens and "Fc 100Hz" two; this skip is not tried when
    // the unit was glued.
    if (rest.empty() && !unit.empty() && i < t.size() && EqualsNoCase(t[i], unit)) ++i;
    return true;
  };
  // Keywords may come in any order, and a repeated one overwrites the earlier value. The first
  // failure records a problem and stops, keeping whatever was read before it.
  while (i < t.size()) {
    const std::string key = Upper(t[i++]);
    bool ok = true;
    if (key == "FC") {
      ok = take(f.frequency, "Fc", "Hz");
    } else if (key == "GAIN") {
      ok = take(f.gain, "Gain", "dB");
    } else if (key == "Q") {
      ok = take(f.q, "Q", "");
    } else if (key == "BW") {
      // Allows an optional Oct word between BW and its number.
      if (i < t.size() && EqualsNoCase(t[i], "Oct")) ++i;
      ok = take(f.bandwidthOctaves, "BW", "");
    } else {
      f.problem = "unexpected word: " + t[i - 1];
      ok = false;
    }
    if (!ok) return;
  }
}

// "Filter 12: ON PK Fc ..." or APO's "Filter: ON ..."; false when the line is not a filter line.
bool ReadFilterLine(std::string_view line, FileFilter& f) {
  // After the six-letter prefix, only optional blanks, optional digits and more blanks may come
  // before the colon; any other character means the line is not a filter line.
  if (!StartsWithNoCase(line, "Filter")) return false;
  std::string_view rest = line.substr(6);
  size_t i = 0;
  while (i < rest.size() && IsBlank(rest[i])) ++i;
  size_t digits = i;
  while (digits < rest.size() && IsDigit(rest[digits])) ++digits;
  size_t colon = digits;
  while (colon < rest.size() && IsBlank(rest[colon])) ++colon;
  if (colon >= rest.size() || rest[colon] != ':') return false;
  // A number too large for int records 0; a line without digits leaves number untouched.
  if (digits > i) {
    int n = 0;
    const auto [p, ec] = std::from_chars(rest.data() + i, rest.data() + digits, n);
    f.number = ec == std::errc() ? n : 0;
    (void)p;
  }
  const std::vector<std::string> t = Tokens(rest.substr(colon + 1));
  // Still returns true, so a malformed filter line is listed with its problem instead of being
  // counted as ignored.
  if (t.empty() || !(EqualsNoCase(t[0], "ON") || EqualsNoCase(t[0], "OFF"))) {
    f.problem = "no ON or OFF after the filter number";
    f.typeText = t.empty() ? "" : t[0];
    return true;
  }
  f.enabled = EqualsNoCase(t[0], "ON");
  size_t fc = 1;
  while (fc < t.size() && !EqualsNoCase(t[fc], "Fc")) ++fc;
  Classify(std::vector<std::string>(t.begin() + 1, t.begin() + static_cast<long>(fc)), f);
  ReadValues(t, fc, f);
  return true;
}

// Any of these marks the file as the Rew format; Dated and Notes lines are headers too but don't.
bool IsRewHeader(std::string_view line) {
  return StartsWithNoCase(line, "Filter Settings file") || StartsWithNoCase(line, "Room EQ V") ||
         StartsWithNoCase(line, "Equaliser:") || StartsWithNoCase(line, "Equalizer:");
}

bool IsHeaderText(std::string_view line) {
  return IsRewHeader(line) || StartsWithNoCase(line, "Dated:") || StartsWithNoCase(line, "Notes:");
}

// AutoEq writes only the APO grammar's PK, LSC and HSC with every value, numbered from 1.
bool LooksLikeAutoEq(const FilterFile& f) {
  // Also requires a preamp. Filters must be numbered 1, 2, 3... in file order, enabled and free of
  // problems. Their typeText must be exactly PK, LSC or HSC, so a slope word disqualifies, and
  // each needs frequency, gain and Q.
  if (!f.preamp || f.filters.empty()) return false;
  for (size_t i = 0; i < f.filters.size(); ++i) {
    const FileFilter& x = f.filters[i];
    const std::string type = Upper(x.typeText);
    if (x.number != static_cast<int>(i) + 1 || !x.enabled || !x.problem.empty() ||
        (type != "PK" && type != "LSC" && type != "HSC") || !x.frequency || !x.gain || !x.q)
      return false;
  }
  return true;
}

FilterFileResult Refused(FilterFileError code, unsigned long long size = 0,
                         std::string systemText = {}) {
  FilterFileResult r;
  r.code = code;
  r.size = size;
  r.systemText = std::move(systemText);
  // Language 1 selects the English text.
  r.error = FilterFileErrorText(r, 1);
  return r;
}

}  // namespace

std::string FilterFileErrorText(const FilterFileResult& r, int language) {
  // Language 0 gives Chinese; any other value gives English.
  const bool zh = language == 0;
  const std::string limit = std::to_string(kMaxFilterFileBytes);
  switch (r.code) {
    case FilterFileError::None:
      return {};
    case FilterFileError::Empty:
      return zh ? "文件是空的" : "the file is empty";
    case FilterFileError::Binary:
      return zh ? "不是滤波器文件：二进制数据" : "not a filter file: binary data";
    case FilterFileError::NoFilterLines:
      return zh ? "不是滤波器文件：没有“Filter”行" : "not a filter file: no \"Filter\" lines";
    case FilterFileError::OnlyPreamp:
      return zh ? "文件中没有滤波器，只有前级增益" : "no filters in the file, only a preamp";
    case FilterFileError::TooLarge:
      return zh ? "文件太大，不是滤波器文件（" + std::to_string(r.size) + " 字节，最多 " + limit +
                      "）"
                : "too large for a filter file (" + std::to_string(r.size) + " bytes, at most " +
                      limit + ")";
    case FilterFileError::CannotOpen:
      return (zh ? "无法打开：" : "cannot open: ") + r.systemText;
    case FilterFileError::NotRegular:
      return zh ? "不是普通文件" : "not a regular file";
    case FilterFileError::CannotRead:
      return (zh ? "无法读取：" : "cannot read: ") + r.systemText;
  }
  // Reached only for a code outside the enumeration.
  return {};
}

std::string_view FilterFileFormatName(FilterFileFormat format) {
  switch (format) {
    case FilterFileFormat::Rew:
      return "REW filter settings";
    case FilterFileFormat::EqualizerApo:
      return "Equalizer APO";
    case FilterFileFormat::AutoEq:
      return "AutoEq parametric EQ";
  }
  return "";
}

FilterFileResult ParseFilterFile(std::string_view raw) {
  // The size bound is checked on the raw bytes, before DecodeFileText.
  if (raw.size() > kMaxFilterFileBytes) return Refused(FilterFileError::TooLarge, raw.size());
  const std::string text = DecodeFileText(raw);
  // A NUL character after decoding marks the input as binary.
  if (text.find('\0') != std::string::npos) return Refused(FilterFileError::Binary);
  if (std::all_of(text.begin(), text.end(),
                  [](char c) { return IsBlank(c) || c == '\r' || c == '\n'; }))
    return Refused(FilterFileError::Empty);
  FilterFileResult r;
  FilterFile& file = r.file;
  bool rew = false;
  bool afterHeader = false;  // REW names the measurement on the line after its header
  int lineNo = 0;
  int lastNumber = 0;
  // Numbering restarts within one file split it into lists; list starts at 1 and grows with each
  // restart.
  int list = 1;
  size_t pos = 0;
  // Running up to pos == size handles a last line without a newline; a trailing newline yields one
  // more empty line, which is skipped.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    // Counted before any skip, so lineNo matches the file's own line numbers; trailing carriage
    // returns are trimmed below, so CRLF files parse like LF ones.
    ++lineNo;
    while (!line.empty() && (IsBlank(line.back()) || line.back() == '\r')) line.remove_suffix(1);
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    // Blank and # lines are skipped before afterHeader is reset, so a header's name line may
    // follow after blank lines.
    if (line.empty() || line.front() == '#') continue;
    // True only for the first non-blank, non-comment line after a header line.
    const bool named = afterHeader;
    afterHeader = false;
    if (IsHeaderText(line)) {
      rew = rew || IsRewHeader(line);
      afterHeader = true;
      continue;
    }
    // Accepted preamp forms are "-6 dB", "-6dB" or a bare "-6". Any other form falls through and
    // is tried as a filter line, where it fails.
    if (StartsWithNoCase(line, "Preamp:")) {
      const std::vector<std::string> t = Tokens(line.substr(7));
      std::string_view rest;
      const auto v = t.empty() ? std::nullopt : Number(t[0], &rest);
      if (v && (EqualsNoCase(rest, "dB") ||
                (rest.empty() && (t.size() == 1 || EqualsNoCase(t[1], "dB"))))) {
        file.preamp = v;
        continue;
      }
    }
    FileFilter f;
    f.line = lineNo;
    if (ReadFilterLine(line, f)) {
      // A number not above the previous numbered filter starts a new list: numbers 1, 2, 3, 1, 2
      // get lists 1, 1, 1, 2, 2. Unnumbered filters join the current list and leave lastNumber
      // unchanged.
      if (f.number > 0 && f.number <= lastNumber) ++list;
      if (f.number > 0) lastNumber = f.number;
      f.list = list;
      file.filters.push_back(std::move(f));
      continue;
    }
    // REW puts the measurement's name among its header lines.
    if (rew && (named || file.filters.empty())) continue;
    // Every other unrecognised line is counted and the first one's number is kept. rew is set only
    // once a header has been seen, so such lines before it are counted.
    if (file.ignoredLines++ == 0) file.firstIgnoredLine = lineNo;
  }
  if (file.filters.empty())
    return Refused(file.preamp ? FilterFileError::OnlyPreamp : FilterFileError::NoFilterLines);
  // A Rew header decides the format whatever the filters look like. AutoEq needs the stricter
  // LooksLikeAutoEq test; everything else is EqualizerApo.
  file.format = rew                     ? FilterFileFormat::Rew
                : LooksLikeAutoEq(file) ? FilterFileFormat::AutoEq
                                        : FilterFileFormat::EqualizerApo;
  return r;
}

FilterFileResult ReadFilterFile(const std::string& path) {
  const FileBytes f = ReadBoundedFile(path, kMaxFilterFileBytes);
  // Each read error maps to the matching refusal; the return after the switch covers a value
  // outside the enumeration.
  switch (f.error) {
    case FileReadError::None:
      return ParseFilterFile(f.data);
    case FileReadError::CannotOpen:
      return Refused(FilterFileError::CannotOpen, 0, f.systemText);
    case FileReadError::NotRegular:
      return Refused(FilterFileError::NotRegular);
    case FileReadError::TooLarge:
      return Refused(FilterFileError::TooLarge, f.size);
    case FileReadError::CannotRead:
      return Refused(FilterFileError::CannotRead, 0, f.systemText);
  }
  return Refused(FilterFileError::CannotRead);
}

}  // namespace dsp
