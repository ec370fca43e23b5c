/*
 * Builds the diagnostics bundle from the console's context and the caller's input, then writes it
 * as a zip. DiagnosticsEntries takes the model image, filter memory, identity, link state and
 * machine settings from the context and turns each into an entry, text or binary, in a fixed
 * order. WriteDiagnostics only hands that list to WriteZipArchive.
 */
#include "presets/diagnostics.h"

#include <filesystem>

#include "presets/mode_file.h"
#include "protocol/wire.h"

namespace dsp {

namespace {

// Copies the characters as they are, with no terminating zero.
std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

}  // namespace

std::vector<ArchiveEntry> DiagnosticsEntries(const DspContext& ctx, const DiagnosticsInput& in) {
  std::vector<ArchiveEntry> entries;
  entries.push_back({"recording.txt", Bytes(in.recording)});

  // The setting as a preset would save it: the filter memory being edited over the image.
  DeviceImage image = ctx.model.Image();
  const FilterMemory filter = ctx.model.Filter();
  // Only the first kImageToModelFilterBytes of filter memory go over the start of the image; the
  // rest of the image keeps the processor's own values.
  std::copy_n(filter.begin(), kImageToModelFilterBytes, image.begin());
  const Identity id = ctx.identity.Get();
  const auto mode = BuildModeFile(id, image);
  entries.push_back({"current.mode", {mode.begin(), mode.end()}});

  // The mode is shown counted from one: currentMode 0 reads "M1".
  std::string identity =
      "model: " + id.modelName + "\nMCU date: " + id.mcuDate + "\nDSP date: " + id.dspDate +
      "\ncommand version: " + std::to_string(id.commandVersion) +
      "\ninput board: " + HexBytes(id.inputBoard) + "\nlink: " +
      (ctx.LinkOpen() ? std::string(ctx.linkKind == LinkKind::Usb ? "USB" : "TCP")
                      : std::string("none")) +
      "\ncurrent mode: M" + std::to_string(ctx.currentMode + 1) +
      "\nunsaved changes: " + (ctx.parametersChanged ? "yes" : "no") + "\n";
  entries.push_back({"identity.txt", Bytes(identity)});

  const MachineSettings machine = ctx.machineSettings.Get();
  entries.push_back({"machine-settings.txt", Bytes("processor: " + HexBytes(machine.processor) +
                                                   "\nedited: " + HexBytes(machine.edit) + "\n")});
  entries.push_back({"version.txt", Bytes(in.programVersion + "\n")});
  // Only the file-name part is kept, so "a/b/c.json" becomes "settings/c.json"; an empty name adds
  // no entry.
  if (!in.settingsName.empty())
    entries.push_back({"settings/" + std::filesystem::path(in.settingsName).filename().string(),
                       in.settingsBytes});
  entries.push_back({"debug.txt", Bytes(in.debugLines)});
  return entries;
}

FileError WriteDiagnostics(const DspContext& ctx, const DiagnosticsInput& in,
                           const std::string& path) {
  return WriteZipArchive(path, DiagnosticsEntries(ctx, in));
}

}  // namespace dsp
