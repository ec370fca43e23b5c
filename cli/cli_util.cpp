/*
 * Shared parsing, error and output helpers for the dspctl commands. Usage and Fail turn a message
 * into a CliError carrying exit 2 or 1, and every other helper here uses them to end a command.
 * ParseInteger and ParseDecimal accept a whole word or nothing, and TakeParamKey builds on
 * ParseInteger to consume a parameter key from the front of the argument list. ReadFile and
 * WriteFile wrap the file_io calls, and TerminalText uses the UTF-8 length check to make device or
 * file text printable.
 */
#include "cli_util.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "util/file_io.h"

namespace dspctl {

void Usage(const std::string& message) {
  throw CliError(kExitUsage, message);
}
void Fail(const std::string& message) {
  throw CliError(kExitFailure, message);
}

// Only the whole word counts. An empty word, a lone '+', trailing characters such as "12x" or a
// value beyond long long all give nullopt. The '+' is skipped by hand because from_chars takes a
// leading '-' but not '+'.
std::optional<long long> ParseInteger(const std::string& text) {
  long long v = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, v);
  if (ec != std::errc() || ptr != end || begin == end) return std::nullopt;
  return v;
}

std::optional<double> ParseDecimal(const std::string& text) {
  double v = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, v, std::chars_format::general);
  // from_chars reads "inf" and "nan", so isfinite is what keeps them out; out-of-range results
  // already fail through ec.
  if (ec != std::errc() || ptr != end || begin == end || !std::isfinite(v)) return std::nullopt;
  return v;
}

dsp::ParamKey TakeParamKey(Args& args) {
  if (args.empty()) Usage("missing parameter (a name such as mic.master.volume, or G I)");
  // Copied rather than referenced, because the erase below would invalidate a reference to the
  // front element.
  const std::string first = args.front();
  // A table name wins over the numeric forms, so the name is looked up before any digits are read.
  if (const dsp::ParamRow* row = dsp::FindParamByName(first)) {
    args.erase(args.begin());
    return row->key;
  }
  const auto byte = [](const std::string& s) -> std::optional<uint8_t> {
    auto v = ParseInteger(s);
    if (!v || *v < 0 || *v > 255) return std::nullopt;
    return static_cast<uint8_t>(*v);
  };
  // The word is split at the first dot: "1.14" gives group 1, index 14, while "1.2.3" leaves "2.3"
  // for the index and is refused.
  if (auto dot = first.find('.'); dot != std::string::npos) {
    auto g = byte(first.substr(0, dot));
    auto i = byte(first.substr(dot + 1));
    if (!g || !i) Usage("unknown parameter: " + first);
    args.erase(args.begin());
    return {*g, *i};
  }
  // Two-word form: "1" "14" consumes both words, and each must lie in 0..255.
  auto g = byte(first);
  if (!g) Usage("unknown parameter: " + first);
  if (args.size() < 2) Usage("missing parameter index after group " + first);
  auto i = byte(args[1]);
  if (!i) Usage("bad parameter index: " + args[1]);
  args.erase(args.begin(), args.begin() + 2);
  return {*g, *i};
}

std::vector<uint8_t> ReadFile(const std::string& path, size_t maxSize) {
  std::vector<uint8_t> bytes;
  if (auto err = dsp::ReadFileBytes(path, maxSize, bytes)) Fail(err.message);
  return bytes;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (auto err = dsp::WriteFileAtomic(path, bytes)) Fail(err.message);
}

}  // namespace dspctl

namespace dspctl {

namespace {
// Length of the well-formed UTF-8 sequence at s[at], 0 when there is none.
size_t Utf8Length(std::string_view s, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b = byte(at);
  size_t n = 0;
  unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
  // C0, C1, F5..FF and the continuation bytes 80..BF never start a valid sequence here, so they
  // all reach the final return 0.
  if (b >= 0xC2 && b <= 0xDF)
    n = 2;
  else if (b >= 0xE0 && b <= 0xEF)
    n = 3, lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
  else if (b >= 0xF0 && b <= 0xF4)
    n = 4, lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
  else
    return 0;
  // The length check comes first so the || never reads past the end. The second-byte bounds
  // exclude overlong forms (E0, F0), UTF-16 surrogates (ED) and code points above U+10FFFF (F4).
  if (at + n > s.size() || byte(at + 1) < lo || byte(at + 1) > hi) return 0;
  for (size_t i = 2; i < n; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return n;
}
}  // namespace

std::string TerminalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto escape = [&](unsigned char c) {
    char hex[5];
    // Five bytes hold the backslash, the x, two hex digits and the terminating NUL.
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
  };
  for (size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      // Tab and newline are escaped too, which keeps tab-separated output one field per column and
      // one record per line.
      if (c < 0x20 || c == 0x7F)
        escape(c);
      else
        out += static_cast<char>(c);
      ++at;
      continue;
    }
    const size_t n = Utf8Length(text, at);
    // U+0080..U+009F are the C1 controls, CSI among them.
    if (n == 0 || (n == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0)) {
      escape(c);
      ++at;
      continue;
    }
    out.append(text.substr(at, n));
    at += n;
  }
  return out;
}

}  // namespace dspctl
