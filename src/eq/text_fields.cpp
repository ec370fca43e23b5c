/*
 * Prepares raw text-file bytes for the measurement-file grammars. DecodeFileText reduces UTF-16 or
 * UTF-8 input to single-byte text and folds non-breaking spaces into kHardSpace, which IsBlankChar
 * then treats as a blank. ParseDecimal reads numbers with either decimal sign, and ReadBoundedFile
 * supplies the bytes after checking the size limit before any read.
 */
#include "eq/text_fields.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace dsp {

bool IsBlankChar(char c) {
  return c == ' ' || c == '\t' || c == kHardSpace || c == '\v' || c == '\f';
}

std::string DecodeFileText(std::string_view raw) {
  std::string text;
  text.reserve(raw.size());
  const auto u8 = [&](size_t i) { return static_cast<uint8_t>(raw[i]); };
  // Either byte-order mark selects UTF-16, and the pair 0xFF 0xFE means little-endian. Each 16-bit
  // unit becomes one char, so a surrogate pair yields two '?', and an odd last byte is dropped by
  // the i + 1 bound.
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
  // Without a UTF-16 mark the text is read as UTF-8 or a single-byte code page. U+00A0 (C2 A0),
  // U+202F (E2 80 AF) and U+2009 (E2 80 89) each collapse to one kHardSpace, and so does a lone
  // 0xA0 byte.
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

std::optional<double> ParseDecimal(std::string_view s, std::string_view* rest, bool exponent) {
  std::string t(s);
  // The comma swap keeps the length, so an offset into t is also an offset into s when rest is
  // cut.
  std::replace(t.begin(), t.end(), ',', '.');
  const char* begin = t.data();
  const char* end = t.data() + t.size();
  // std::from_chars rejects a leading '+', so it is skipped here; "+-5" is then refused below
  // rather than read as -5.
  const bool plus = begin != end && *begin == '+';
  if (plus) ++begin;
  double v = 0;
  const auto [ptr, ec] = std::from_chars(
      begin, end, v, exponent ? std::chars_format::general : std::chars_format::fixed);
  if (ec != std::errc() || ptr == begin || !std::isfinite(v)) return std::nullopt;
  if (plus && *begin == '-') return std::nullopt;
  if (rest)
    *rest = s.substr(static_cast<size_t>(ptr - t.data()));
  else if (ptr != end)
    return std::nullopt;
  return v;
}

FileBytes ReadBoundedFile(const std::string& path, size_t maxBytes) {
  FileBytes r;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    r.error = FileReadError::CannotOpen;
    r.systemText = std::strerror(errno);
    return r;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    r.error = FileReadError::NotRegular;
    return r;
  }
  const auto size = static_cast<unsigned long long>(st.st_size);
  if (size > maxBytes) {
    ::close(fd);
    r.error = FileReadError::TooLarge;
    r.size = size;
    return r;
  }
  std::array<char, 16384> buf{};
  // The fstat size is only a first check: the loop ends at end of file or once more than maxBytes
  // have arrived.
  while (r.data.size() <= maxBytes) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      r.error = FileReadError::CannotRead;
      r.systemText = std::strerror(e);
      r.data.clear();
      return r;
    }
    if (n == 0) break;
    r.data.append(buf.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  // A file that grew while it was read is judged by what was read (bounded by the limit + 16 KiB).
  return r;
}

}  // namespace dsp
