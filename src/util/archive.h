// Archives made with libarchive: a zip of named files, saved crash-safe like every other file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/file_io.h"

namespace dsp {

struct ArchiveEntry {
  std::string name;  // path inside the archive, '/'-separated
  std::vector<uint8_t> bytes;
};

// The zip archive of the entries, in memory; empty with the reason when libarchive fails.
std::vector<uint8_t> BuildZipArchive(const std::vector<ArchiveEntry>& entries, std::string& reason);

// Builds the archive and saves it through a temporary file renamed over `path`.
FileError WriteZipArchive(const std::string& path, const std::vector<ArchiveEntry>& entries);

}  // namespace dsp
