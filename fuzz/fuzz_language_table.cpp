// Language table parser: any bytes either parse or give an error, never crash; every text a
// parsed table hands out is valid UTF-8 of at most 999 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "i18n/language_table.h"

namespace {

size_t Utf8Chars(std::string_view s) {
  size_t chars = 0;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t len = c < 0x80           ? 1
                       : (c >> 5) == 0x6  ? 2
                       : (c >> 4) == 0xE  ? 3
                       : (c >> 3) == 0x1E ? 4
                                          : 0;
    if (len == 0 || i + len > s.size()) abort();
    for (size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) abort();
    }
    i += len;
    ++chars;
  }
  return chars;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dsp::LanguageTable table;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (dsp::ParseLanguageTable(bytes, "fuzz", table)) {
    if (!table.empty()) abort();
    return 0;
  }
  for (int dialog : {0, 1, 313, 335}) {
    if (auto t = table.Title(dialog); t && (t->empty() || Utf8Chars(*t) > 999)) abort();
    for (const auto& [control, text] : table.Controls(dialog)) {
      if (text.empty() || Utf8Chars(text) > 999) abort();
      if (table.Text(dialog, control) != text) abort();
    }
  }
  return 0;
}
