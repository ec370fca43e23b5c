// The diagnostics bundle a user sends when something went wrong with a processor: the link
// traffic of the last minutes, the setting as a preset, identity, machine settings, the
// program's version and settings file, and the recent debug lines. Nothing else of the machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/context.h"
#include "util/archive.h"

namespace dsp {

struct DiagnosticsInput {
  std::string recording;   // recording lines (the console's ring of the last minutes)
  std::string debugLines;  // the recent debug lines, one per line
  std::string programVersion;
  std::string settingsName;            // the settings file's name without its folder
  std::vector<uint8_t> settingsBytes;  // and its contents
};

// The archive's files, in order: recording.txt, current.mode, identity.txt,
// machine-settings.txt, version.txt, settings/<name>, debug.txt.
std::vector<ArchiveEntry> DiagnosticsEntries(const DspContext& ctx, const DiagnosticsInput& in);

// Writes the bundle as a zip archive, crash-safe.
FileError WriteDiagnostics(const DspContext& ctx, const DiagnosticsInput& in,
                           const std::string& path);

}  // namespace dsp
