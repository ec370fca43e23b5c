/*
 * Reads a measured frequency response from text such as a REW export, a CSV or an AutoEq file into
 * points of increasing frequency with their level. ParseResponseFile decodes the bytes, refuses
 * oversize, binary or blank text, and then walks the lines. Comment lines are skipped, the first
 * remaining line decides the field separator, an optional header picks the frequency and level
 * columns, and each numeric line adds one point. The first bad line ends the parse with its number
 * and problem; the whole set must then have minPoints points and one point inside 20 Hz to 20 kHz.
 * ReadResponseFile reads the bounded file and maps its read errors onto the same result.
 */
#include "eq/response_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

#include "eq/text_fields.h"

namespace dsp {
namespace {

// How the fields of a line are separated. Decided once per file: a European export writes
// "20,5 61,2" (decimal commas between blanks), a CSV "20.5,61.2".
enum class Separator { Blanks, Comma, Semicolon };

// Carriage returns are stripped along with blanks, so CRLF files read like LF ones.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (IsBlankChar(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (IsBlankChar(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Runs of blanks count as one separator, so no empty fields appear.
std::vector<std::string_view> SplitBlanks(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlankChar(line[i])) ++i;
    size_t j = i;
    while (j < line.size() && !IsBlankChar(line[j])) ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// A semicolon anywhere wins. With commas, a comma at the edge of a blank-separated word, or a
// single word, means commas: "20.5, 61.2" and "20.5,61.2" are comma lines, while "20,5 61,2" keeps
// blanks, with decimal commas.
Separator ChooseSeparator(std::string_view line) {
  if (line.find(';') != std::string_view::npos) return Separator::Semicolon;
  if (line.find(',') == std::string_view::npos) return Separator::Blanks;
  const std::vector<std::string_view> words = SplitBlanks(line);
  if (words.size() < 2) return Separator::Comma;
  for (std::string_view w : words)
    if (w.front() == ',' || w.back() == ',') return Separator::Comma;
  return Separator::Blanks;
}

// Cells of a delimited line keep their places, empty ones included: a CSV header counts them.
std::vector<std::string_view> Fields(std::string_view line, Separator sep) {
  if (sep == Separator::Blanks) return SplitBlanks(line);
  const char delimiter = sep == Separator::Comma ? ',' : ';';
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    const size_t end = line.find(delimiter, start);
    // Each cell is trimmed; "20;;61" gives three cells, the middle one empty.
    out.push_back(Trim(line.substr(start, end == std::string_view::npos ? end : end - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

// Quotes are dropped, so a quoted "Freq" header cell matches too.
std::string Lower(std::string_view s) {
  std::string out;
  for (const char c : s)
    if (c != '"' && c != '\'')
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Anything starting with "freq" counts, such as "frequency" or "freq(hz)".
bool IsFrequencyName(const std::string& n) {
  return n.rfind("freq", 0) == 0 || n == "f" || n == "hz" || n == "f(hz)" || n == "f (hz)";
}

// The level column by preference: SPL, then AutoEq's raw, then anything in dB, then magnitude.
int LevelRank(const std::string& n) {
  // The header "Freq,SPL,Phase" picks SPL (rank 4); "frequency,raw,smoothed" picks raw (rank 3).
  if (n.find("spl") != std::string::npos) return 4;
  if (n == "raw") return 3;
  if (n.rfind("db", 0) == 0 || n.find("(db)") != std::string::npos ||
      n.find("[db]") != std::string::npos)
    return 2;
  if (n.rfind("mag", 0) == 0 || n.rfind("level", 0) == 0) return 1;
  return 0;
}

// The English text is set here from the code and line only. Results that later add counts or
// values go through Finished, so the text includes them.
ResponseFileResult Refused(ResponseFileError code, int line = 0) {
  ResponseFileResult r;
  r.code = code;
  r.line = line;
  r.error = ResponseFileErrorText(r, 1);
  return r;
}

// Leaves error empty; Finished adds it once every field is in.
ResponseFileResult BadLine(int line, LineProblem problem, std::string text = {}) {
  ResponseFileResult r;
  r.code = ResponseFileError::BadLine;
  r.line = line;
  r.problem = problem;
  r.text = std::move(text);
  return r;
}

ResponseFileResult Finished(ResponseFileResult r) {
  r.error = ResponseFileErrorText(r, 1);
  return r;
}

// %g prints 0.5 Hz as 0.5 and 20000 Hz as 20000.
std::string Hz(double f) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%g", f);
  return buf;
}

// Shows at most 40 characters of the offending field, with hard spaces shown as spaces and an
// ellipsis when the text is cut.
std::string Shown(std::string_view s) {
  constexpr size_t kMax = 40;
  std::string out;
  for (const char c : s.substr(0, kMax)) out += (c == kHardSpace) ? ' ' : c;
  return s.size() > kMax ? out + "…" : out;
}

}  // namespace

std::string ResponseFileErrorText(const ResponseFileResult& r, int language) {
  const bool zh = language == 0;
  // The line prefix appears only for errors tied to a line.
  const std::string at = r.line > 0 ? (zh ? "第 " + std::to_string(r.line) + " 行："
                                          : "line " + std::to_string(r.line) + ": ")
                                    : "";
  const std::string limit = std::to_string(kMaxResponseFileBytes);
  switch (r.code) {
    case ResponseFileError::None:
      return {};
    case ResponseFileError::Empty:
      return zh ? "文件是空的" : "the file is empty";
    case ResponseFileError::Binary:
      return zh ? "不是响应文件：二进制数据" : "not a response file: binary data";
    case ResponseFileError::TooLarge:
      return zh ? "文件太大，不是响应文件（" + std::to_string(r.size) + " 字节，最多 " + limit +
                      "）"
                : "too large for a response file (" + std::to_string(r.size) + " bytes, at most " +
                      limit + ")";
    case ResponseFileError::CannotOpen:
      return (zh ? "无法打开：" : "cannot open: ") + r.systemText;
    case ResponseFileError::NotRegular:
      return zh ? "不是普通文件" : "not a regular file";
    case ResponseFileError::CannotRead:
      return (zh ? "无法读取：" : "cannot read: ") + r.systemText;
    case ResponseFileError::BadLine:
      switch (r.problem) {
        case LineProblem::NotANumber:
          return at + (zh ? "不是数字：" : "not a number: ") + r.text;
        case LineProblem::NotAFrequency:
          return at + (zh ? "不是频率：" : "not a frequency: ") + r.text;
        case LineProblem::NotALevel:
          return at + (zh ? "不是电平：" : "not a level: ") + r.text;
        case LineProblem::TooFewColumns:
          return at +
                 (zh ? std::to_string(r.count) + " 列，至少需要 " + std::to_string(r.needed) + " 列"
                     : std::to_string(r.count) + (r.count == 1 ? " column" : " columns") +
                           ", at least " + std::to_string(r.needed) + " expected");
        case LineProblem::ZeroFrequency:
          return at + (zh ? "频率 " + Hz(r.value) + " Hz 不大于 0"
                          : "frequency " + Hz(r.value) + " Hz is not above 0");
        case LineProblem::None:
          break;
      }
      return at;
    case ResponseFileError::NoColumns:
      return at + (zh ? "表头中没有频率列和电平列（SPL、dB 或 raw）"
                      : "the header names no frequency and level (SPL, dB or raw) columns");
    case ResponseFileError::NotIncreasing:
      return at + (zh ? "频率没有递增（" + Hz(r.value) + " Hz 在 " + Hz(r.previous) + " Hz 之后）"
                      : "the frequencies do not increase (" + Hz(r.value) + " Hz after " +
                            Hz(r.previous) + " Hz)");
    case ResponseFileError::TooFewPoints:
      return zh ? "点数太少（" + std::to_string(r.count) + " 个，至少 " + std::to_string(r.needed) +
                      " 个）"
                : "too few points (" + std::to_string(r.count) + ", at least " +
                      std::to_string(r.needed) + ")";
    case ResponseFileError::NothingInBand:
      return zh ? "20 Hz 到 20 kHz 之间没有数据" : "no point between 20 Hz and 20 kHz";
  }
  return {};
}

ResponseFileResult ParseResponseFile(std::string_view raw, int minPoints) {
  // Checked on the raw bytes, before decoding.
  if (raw.size() > kMaxResponseFileBytes) {
    ResponseFileResult r = Refused(ResponseFileError::TooLarge);
    r.size = raw.size();
    return Finished(std::move(r));
  }
  const std::string text = DecodeFileText(raw);
  // A NUL after decoding marks binary data.
  if (text.find('\0') != std::string::npos) return Refused(ResponseFileError::Binary);
  if (std::all_of(text.begin(), text.end(),
                  [](char c) { return IsBlankChar(c) || c == '\r' || c == '\n'; }))
    return Refused(ResponseFileError::Empty);

  ResponseFileResult r;
  // A plain flag beside the value: GCC at -O1 takes an optional's payload for uninitialised here.
  Separator sep = Separator::Blanks;
  bool sepChosen = false;
  size_t frequencyColumn = 0, levelColumn = 1;
  bool header = false;
  int lineNo = 0;
  size_t pos = 0;
  // Using <= reads a last line that has no newline; a trailing newline only adds an empty line,
  // which is skipped.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = Trim(std::string_view(text.data() + pos, end - pos));
    pos = end + 1;
    ++lineNo;
    // REW comments with "*"; other programs with "#" or ";" in the first column.
    if (line.empty() || line.front() == '*' || line.front() == '#' || line.front() == ';') continue;
    // The separator comes from the first line that is not a comment, and it is chosen again after
    // each title line below.
    if (!sepChosen) {
      sep = ChooseSeparator(line);
      sepChosen = true;
    }
    const std::vector<std::string_view> fields = Fields(line, sep);
    // Only the first field decides whether a line is data or header text.
    const bool numeric = !fields.empty() && ParseDecimal(fields[0], nullptr, true).has_value();
    if (!numeric) {
      // Text after data or after a header is an error, never another title.
      if (!r.points.empty() || header)
        return Finished(
            BadLine(lineNo, LineProblem::NotANumber, Shown(fields.empty() ? line : fields[0])));
      std::optional<size_t> f;
      size_t level = 0;
      int rank = 0;
      // The first frequency-like name wins. The level is the highest-ranked column apart from the
      // chosen frequency one, and the earliest wins a tie.
      for (size_t i = 0; i < fields.size(); ++i) {
        const std::string name = Lower(fields[i]);
        if (!f && IsFrequencyName(name)) {
          f = i;
        } else if (LevelRank(name) > rank) {
          rank = LevelRank(name);
          level = i;
        }
      }
      // A title line before the data names no frequency column; a header that names one must
      // also name the level.
      if (!f) {
        // A title line's commas must not decide the separator, so the choice is made again on the
        // next line.
        sepChosen = false;
        continue;
      }
      // A header that names a frequency but no level column is refused at its line.
      if (rank == 0) return Refused(ResponseFileError::NoColumns, lineNo);
      frequencyColumn = *f;
      levelColumn = level;
      header = true;
      continue;
    }
    // Without a header the columns are 0 and 1, so two fields are needed; a header
    // "Freq;Phase;SPL" needs three.
    const size_t needed = std::max(frequencyColumn, levelColumn) + 1;
    if (fields.size() < needed) {
      ResponseFileResult bad = BadLine(lineNo, LineProblem::TooFewColumns);
      bad.count = static_cast<int>(fields.size());
      bad.needed = static_cast<int>(needed);
      return Finished(std::move(bad));
    }
    const auto frequency = ParseDecimal(fields[frequencyColumn], nullptr, true);
    const auto level = ParseDecimal(fields[levelColumn], nullptr, true);
    if (!frequency)
      return Finished(BadLine(lineNo, LineProblem::NotAFrequency, Shown(fields[frequencyColumn])));
    if (!level)
      return Finished(BadLine(lineNo, LineProblem::NotALevel, Shown(fields[levelColumn])));
    // Zero and negative frequencies are refused along with the value read.
    if (!(*frequency > 0)) {
      ResponseFileResult bad = BadLine(lineNo, LineProblem::ZeroFrequency);
      bad.value = *frequency;
      return Finished(std::move(bad));
    }
    // Frequencies must rise strictly; a repeated frequency is refused like a falling one.
    if (!r.points.empty() && !(*frequency > r.points.back().frequency)) {
      ResponseFileResult bad = Refused(ResponseFileError::NotIncreasing, lineNo);
      bad.value = *frequency;
      bad.previous = r.points.back().frequency;
      return Finished(std::move(bad));
    }
    r.points.push_back({*frequency, *level});
  }
  // Counted over the whole file, after every line has been read.
  if (static_cast<int>(r.points.size()) < minPoints) {
    ResponseFileResult few = Refused(ResponseFileError::TooFewPoints);
    few.count = static_cast<int>(r.points.size());
    few.needed = minPoints;
    return Finished(std::move(few));
  }
  // At least one point must lie within 20 Hz to 20 kHz, both ends included.
  if (std::none_of(r.points.begin(), r.points.end(), [](const ResponsePoint& p) {
        return p.frequency >= 20 && p.frequency <= 20000;
      }))
    return Refused(ResponseFileError::NothingInBand);
  return r;
}

ResponseFileResult ReadResponseFile(const std::string& path, int minPoints) {
  // Only a successful read reaches the parser; every failure keeps the size and the system's
  // reason for the report.
  const FileBytes f = ReadBoundedFile(path, kMaxResponseFileBytes);
  ResponseFileResult r;
  switch (f.error) {
    case FileReadError::None:
      return ParseResponseFile(f.data, minPoints);
    case FileReadError::CannotOpen:
      r.code = ResponseFileError::CannotOpen;
      break;
    case FileReadError::NotRegular:
      r.code = ResponseFileError::NotRegular;
      break;
    case FileReadError::TooLarge:
      r.code = ResponseFileError::TooLarge;
      break;
    case FileReadError::CannotRead:
      r.code = ResponseFileError::CannotRead;
      break;
  }
  r.size = f.size;
  r.systemText = f.systemText;
  r.error = ResponseFileErrorText(r, 1);
  return r;
}

}  // namespace dsp
