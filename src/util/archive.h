// Zip archives of named files, built in memory on zlib and saved crash-safe like every other
// file. zlib is loaded by Qt anyway, so the writer adds nothing to the console's start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/file_io.h"

namespace dsp {

struct ArchiveEntry {
  std::string name;  // path inside the archive, '/'-separated, UTF-8
  std::vector<uint8_t> bytes;
};

// The zip archive of the entries (regular files, mode 0644, modified now), in memory; empty
// with the reason when it cannot be made. Without Zip64 the format holds at most 65535 entries,
// names of at most 65535 bytes, and sizes and offsets below 4 GiB: more is refused.
std::vector<uint8_t> BuildZipArchive(const std::vector<ArchiveEntry>& entries, std::string& reason);

// Builds the archive and saves it through a temporary file renamed over `path`.
FileError WriteZipArchive(const std::string& path, const std::vector<ArchiveEntry>& entries);

}  // namespace dsp
