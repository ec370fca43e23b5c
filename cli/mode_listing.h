// What a .mode file holds, as named items for `mode show` and `mode diff`.
#pragma once

#include <string>
#include <vector>

#include "presets/mode_file.h"

namespace dspctl {

struct ModeItem {
  std::string label;  // unique within its section: "model", "mic.master.volume", "7.9", "levels"
  std::string line;   // text form, tab-separated, without the label
  std::string json;   // JSON value or object
};

struct ModeListing {
  std::vector<ModeItem> identity, parameters, bands, room;
  dsp::DeviceImage image{};
};

// Ends the command with exit 1 unless the preset file can be written to a processor whole: a
// refused file, or one whose image is cut short (the rest would go out as our defaults, as if
// they were the preset's).
void RequireWholeModeFile(const std::string& path);

// Reads and decodes a preset file; ends the command with exit 1 when the file is refused.
ModeListing ListModeFile(const std::string& path);
// The same for an identity block and an image (a processor's setting as a read left it).
ModeListing ListImage(const dsp::ModeFileHeader& header, const dsp::DeviceImage& image);

// One named item that differs: the section word, the name, and both values as text and JSON.
struct ModeDifference {
  std::string section, label, a, b, aJson, bJson;
};
std::vector<ModeDifference> ModeDifferences(const ModeListing& a, const ModeListing& b);

void PrintModeListing(const ModeListing& listing, bool json);
// Only what differs, by name: "SECTION<TAB>LABEL<TAB>A<TAB>B" lines. True when anything
// differs.
bool PrintModeDiff(const ModeListing& a, const ModeListing& b);

}  // namespace dspctl
