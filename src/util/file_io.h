// File reading and crash-safe file replacement.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dsp {

struct FileError {
  int errnoValue = 0;     // 0 when the failure is not a system error (e.g. too large)
  std::string message;    // "PATH: reason", one line
  explicit operator bool() const { return !message.empty(); }
};

// Reads a whole file of at most maxSize bytes.
FileError ReadFileBytes(const std::string& path, size_t maxSize, std::vector<uint8_t>& out);

// Writes through a temporary file in the same folder, flushed to disk, then renamed over the
// target: a failed or interrupted save leaves the previous file as it was.
FileError WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace dsp
