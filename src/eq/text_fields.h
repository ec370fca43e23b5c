// What every text file from a measurement program needs before its own grammar: the text
// decoded (UTF-16, BOM, non-breaking spaces), blanks, decimal numbers with either decimal sign,
// and a bounded, non-blocking read of the file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dsp {

// Stands for a non-breaking space once the text is decoded: a digit group separator between
// digits ("1 000"), a blank anywhere else.
constexpr char kHardSpace = '\x01';

bool IsBlankChar(char c);

// UTF-16 (Windows editors save files that way) down to its ASCII part; a UTF-8 BOM is dropped;
// UTF-8 and single-byte non-breaking spaces become kHardSpace. Other bytes pass unchanged: they
// only occur in names and notes, which are not interpreted.
std::string DecodeFileText(std::string_view raw);

// A decimal number with "." or "," as the decimal sign; trailing text is returned in rest, and
// without rest trailing text makes it no number. Exponents ("1.5e+03") only where asked for.
std::optional<double> ParseDecimal(std::string_view s, std::string_view* rest = nullptr,
                                   bool exponent = false);

enum class FileReadError { None, CannotOpen, NotRegular, TooLarge, CannotRead };

struct FileBytes {
  FileReadError error = FileReadError::None;
  std::string data;
  unsigned long long size = 0;  // the file's size when it is too large
  std::string systemText;       // the system's reason for CannotOpen and CannotRead
};

// Opens without blocking (a FIFO given by mistake cannot hang the caller), refuses what is not a
// regular file and anything above maxBytes before reading it.
FileBytes ReadBoundedFile(const std::string& path, size_t maxBytes);

}  // namespace dsp
