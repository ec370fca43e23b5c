#include "eq/filter_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

namespace dsp {
namespace {

// Stands for a non-breaking space once the text is decoded: a digit group separator between
// digits ("1 000"), a blank anywhere else.
constexpr char kHardSpace = '\x01';

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == kHardSpace || c == '\v' || c == '\f';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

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

// UTF-16 (Windows editors save APO files that way) down to its ASCII part; UTF-8 and single-byte
// non-breaking spaces become kHardSpace. Other bytes pass unchanged: they only occur in names
// and notes, which are not interpreted.
std::string Decode(std::string_view raw) {
  std::string text;
  text.reserve(raw.size());
  const auto u8 = [&](size_t i) { return static_cast<uint8_t>(raw[i]); };
  if (raw.size() >= 2 && ((u8(0) == 0xFF && u8(1) == 0xFE) || (u8(0) == 0xFE && u8(1) == 0xFF))) {
    const bool little = u8(0) == 0xFF;
    for (size_t i = 2; i + 1 < raw.size(); i += 2) {
      const unsigned unit = little ? u8(i) | (u8(i + 1) << 8) : (u8(i) << 8) | u8(i + 1);
      if (unit == 0xA0 || unit == 0x202F || unit == 0x2009)
        text += kHardSpace;
      else if (unit < 0x80)
        text += static_cast<char>(unit);
      else
        text += '?';
    }
    return text;
  }
  size_t i = raw.size() >= 3 && u8(0) == 0xEF && u8(1) == 0xBB && u8(2) == 0xBF ? 3 : 0;
  for (; i < raw.size(); ++i) {
    if (u8(i) == 0xC2 && i + 1 < raw.size() && u8(i + 1) == 0xA0) {
      text += kHardSpace;
      ++i;
    } else if (u8(i) == 0xE2 && i + 2 < raw.size() && u8(i + 1) == 0x80 &&
               (u8(i + 2) == 0xAF || u8(i + 2) == 0x89)) {
      text += kHardSpace;
      i += 2;
    } else if (u8(i) == 0xA0) {
      text += kHardSpace;
    } else {
      text += raw[i];
    }
  }
  return text;
}

// Splits on blanks; a hard space between two digits joins them ("1 000" is one thousand).
std::vector<std::string> Tokens(std::string_view line) {
  std::vector<std::string> out;
  std::string cur;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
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

// A decimal number with "." or "," as the decimal sign; trailing text is returned in rest.
std::optional<double> Number(std::string_view s, std::string_view* rest = nullptr) {
  std::string t(s);
  std::replace(t.begin(), t.end(), ',', '.');
  const char* begin = t.data();
  const char* end = t.data() + t.size();
  const bool plus = begin != end && *begin == '+';
  if (plus) ++begin;
  double v = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, v, std::chars_format::fixed);
  if (ec != std::errc() || ptr == begin || !std::isfinite(v)) return std::nullopt;
  if (plus && *begin == '-') return std::nullopt;
  if (rest)
    *rest = s.substr(static_cast<size_t>(ptr - t.data()));
  else if (ptr != end)
    return std::nullopt;
  return v;
}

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
  std::string joined;
  for (const std::string& w : words) joined += (joined.empty() ? "" : " ") + w;
  f.typeText = joined;
  std::vector<std::string> base = words;
  std::optional<double> slope;
  if (base.size() >= 2 && EqualsNoCase(base.back(), "dB")) {
    slope = Number(base[base.size() - 2]);
    if (slope) base.resize(base.size() - 2);
  } else if (base.size() >= 2) {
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
  for (const KindName& k : kKindNames)
    if (k.name == name) f.kind = k.kind;
  if (!slope) return;
  const bool shelf = f.kind == FileFilterKind::LowShelf || f.kind == FileFilterKind::HighShelf;
  if (!shelf || (name != "LS" && name != "HS" && name != "LSC" && name != "HSC")) {
    f.kind = FileFilterKind::Unknown;
    return;
  }
  f.slopeKind = (name == "LS" || name == "HS") ? ShelfSlope::Fixed : ShelfSlope::PerOctave;
  f.slopeDb = *slope;
}

// "Fc 63,8 Hz Gain -5,0 dB Q 4,00" / "BW Oct 0.5"; units may be glued to the number.
void ReadValues(const std::vector<std::string>& t, size_t i, FileFilter& f) {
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
    if (rest.empty() && !unit.empty() && i < t.size() && EqualsNoCase(t[i], unit)) ++i;
    return true;
  };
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
  if (!StartsWithNoCase(line, "Filter")) return false;
  std::string_view rest = line.substr(6);
  size_t i = 0;
  while (i < rest.size() && IsBlank(rest[i])) ++i;
  size_t digits = i;
  while (digits < rest.size() && IsDigit(rest[digits])) ++digits;
  size_t colon = digits;
  while (colon < rest.size() && IsBlank(rest[colon])) ++colon;
  if (colon >= rest.size() || rest[colon] != ':') return false;
  if (digits > i) {
    int n = 0;
    const auto [p, ec] = std::from_chars(rest.data() + i, rest.data() + digits, n);
    f.number = ec == std::errc() ? n : 0;
    (void)p;
  }
  const std::vector<std::string> t = Tokens(rest.substr(colon + 1));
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

bool IsRewHeader(std::string_view line) {
  return StartsWithNoCase(line, "Filter Settings file") || StartsWithNoCase(line, "Room EQ V") ||
         StartsWithNoCase(line, "Equaliser:") || StartsWithNoCase(line, "Equalizer:");
}

bool IsHeaderText(std::string_view line) {
  return IsRewHeader(line) || StartsWithNoCase(line, "Dated:") || StartsWithNoCase(line, "Notes:");
}

// AutoEq writes only the APO grammar's PK, LSC and HSC with every value, numbered from 1.
bool LooksLikeAutoEq(const FilterFile& f) {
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
  r.error = FilterFileErrorText(r, 1);
  return r;
}

}  // namespace

std::string FilterFileErrorText(const FilterFileResult& r, int language) {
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
  if (raw.size() > kMaxFilterFileBytes) return Refused(FilterFileError::TooLarge, raw.size());
  const std::string text = Decode(raw);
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
  int list = 1;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    ++lineNo;
    while (!line.empty() && (IsBlank(line.back()) || line.back() == '\r')) line.remove_suffix(1);
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    const bool named = afterHeader;
    afterHeader = false;
    if (IsHeaderText(line)) {
      rew = rew || IsRewHeader(line);
      afterHeader = true;
      continue;
    }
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
      if (f.number > 0 && f.number <= lastNumber) ++list;
      if (f.number > 0) lastNumber = f.number;
      f.list = list;
      file.filters.push_back(std::move(f));
      continue;
    }
    // REW puts the measurement's name among its header lines.
    if (rew && (named || file.filters.empty())) continue;
    if (file.ignoredLines++ == 0) file.firstIgnoredLine = lineNo;
  }
  if (file.filters.empty())
    return Refused(file.preamp ? FilterFileError::OnlyPreamp : FilterFileError::NoFilterLines);
  file.format = rew                     ? FilterFileFormat::Rew
                : LooksLikeAutoEq(file) ? FilterFileFormat::AutoEq
                                        : FilterFileFormat::EqualizerApo;
  return r;
}

FilterFileResult ReadFilterFile(const std::string& path) {
  // Non-blocking, so a FIFO given by mistake cannot hang the caller.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Refused(FilterFileError::CannotOpen, 0, std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Refused(FilterFileError::NotRegular);
  }
  const auto size = static_cast<unsigned long long>(st.st_size);
  if (size > kMaxFilterFileBytes) {
    ::close(fd);
    return Refused(FilterFileError::TooLarge, size);
  }
  std::string data;
  std::array<char, 16384> buf{};
  while (data.size() <= kMaxFilterFileBytes) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      return Refused(FilterFileError::CannotRead, 0, std::strerror(e));
    }
    if (n == 0) break;
    data.append(buf.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  // A file that grew while it was read is judged by what was read (bounded by the limit + 16 KiB).
  return ParseFilterFile(data);
}

}  // namespace dsp
