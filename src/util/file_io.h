// File reading and crash-safe file replacement.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dsp {

enum class FileProblem {
  None,
  System,      // the system refused: errnoValue says why
  NotRegular,  // a folder, FIFO, device or socket where a file was expected
  TooLarge,    // bigger than the caller accepts
};

struct FileError {
  int errnoValue = 0;   // the system's error code, 0 when the failure is not a system error
  std::string message;  // "PATH: reason", one line
  std::string reason;   // the reason alone
  FileProblem problem = FileProblem::None;
  explicit operator bool() const { return problem != FileProblem::None; }
};

// Reads a whole regular file of at most maxSize bytes. Anything else (a folder, a FIFO, a
// device) is refused without being read, and the open never blocks.
FileError ReadFileBytes(const std::string& path, size_t maxSize, std::vector<uint8_t>& out);

// Writes through a temporary file in the same folder, flushed to disk, then renamed over the
// target: a failed or interrupted save leaves the previous file as it was. A symbolic link is
// followed (the file it names is replaced, the link stays); a target that exists and is not a
// regular file is refused. Temporary files that an interrupted save of the same file left
// behind are removed.
FileError WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes);

// The permissions a new file gets: 0666 less the process's umask.
mode_t NewFileMode();

// The temporary file name a save of `path` uses before mkstemp fills in the X's.
std::string TempFileTemplate(const std::string& path);

}  // namespace dsp
