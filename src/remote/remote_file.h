// .remo files: the processor's learned infrared key table, 30 bytes, nothing else.
#pragma once

#include <string>

#include "protocol/context.h"

namespace dsp {

struct RemoteFileResult {
  bool ok = true;
  int errnoValue = 0;   // the system's error code when the file could not be read or written
  std::string message;  // one English line naming the file, empty on success
  size_t bytes = 0;     // table bytes the file supplied (reads); a short file fills only these
};

// Anything bigger is not a key table; refused before it is read.
constexpr size_t kRemoteFileMaxSize = 64 * 1024;

// Fills the learned-key table from the file's first 30 bytes (fewer when the file is shorter;
// the rest keeps its values). The table is unchanged when the file is refused.
RemoteFileResult ReadRemoteFile(DspContext& ctx, const std::string& path);
// Saves the 30-byte table atomically: a failed save leaves the previous file as it was.
RemoteFileResult WriteRemoteFile(DspContext& ctx, const std::string& path);

// The name the file dialog's choice is saved or loaded under: its extension becomes "remo"
// ("keys.txt" -> "keys.remo", "keys" -> "keys.remo").
std::string RemoteFileName(const std::string& chosen);

// Command 63: the whole table to the processor.
void WriteLearnedKeys(DspContext& ctx);

}  // namespace dsp
