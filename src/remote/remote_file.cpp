/*
 * Moves the learned-key table between files and the processor. Reads copy file bytes into
 * ctx.learnedKeys, saves write a snapshot of it atomically, and command 63 sends the whole table.
 */
#include "remote/remote_file.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "protocol/write_path.h"
#include "util/file_io.h"

namespace dsp {

RemoteFileResult ReadRemoteFile(DspContext& ctx, const std::string& path) {
  RemoteFileResult result;
  std::vector<uint8_t> bytes;
  if (FileError err = ReadFileBytes(path, kRemoteFileMaxSize, bytes)) {
    result.ok = false;
    result.errnoValue = err.errnoValue;
    result.message = err.message;
    return result;
  }
  // Bytes beyond the table size are ignored. An empty file succeeds with bytes 0 and leaves the
  // table unchanged.
  result.bytes = std::min<size_t>(bytes.size(), kLearnedKeyTableSize);
  ctx.learnedKeys.Update(
      [&](LearnedKeyTable& table) { std::copy_n(bytes.begin(), result.bytes, table.begin()); });
  return result;
}

RemoteFileResult WriteRemoteFile(DspContext& ctx, const std::string& path) {
  // Copied out first, so the file is written from one consistent table.
  const LearnedKeyTable table = ctx.learnedKeys.Get();
  RemoteFileResult result;
  if (FileError err = WriteFileAtomic(path, std::vector<uint8_t>(table.begin(), table.end()))) {
    result.ok = false;
    result.errnoValue = err.errnoValue;
    result.message = err.message;
  }
  return result;
}

std::string RemoteFileName(const std::string& chosen) {
  std::filesystem::path p(chosen);
  // Only the last extension is replaced, so "a.b.txt" becomes "a.b.remo".
  p.replace_extension("remo");
  return p.string();
}

void WriteLearnedKeys(DspContext& ctx) {
  const LearnedKeyTable table = ctx.learnedKeys.Get();
  // One command byte followed by every table byte, sent as one acknowledged packet.
  std::array<uint8_t, 1 + kLearnedKeyTableSize> command{};
  command[0] = cmd::kWriteLearnedKeys;
  std::copy(table.begin(), table.end(), command.begin() + 1);
  SendPacket(ctx, command, SendMode::Acknowledged);
}

}  // namespace dsp
