// The console's setting against a preset file's: every parameter, band and room item that
// differs, and taking the file's value for some or all of them through the ordinary writes.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "presets/mode_file.h"
#include "protocol/context.h"

namespace dsp {

// Where a setting is edited, for grouping the differences the way the console's pages are.
enum class SettingArea { Microphone, Echo, Reverb, Music, Output, Record, Features, Room };

struct SettingDifference {
  enum class Kind { Parameter, Band, Room } kind = Kind::Parameter;
  SettingArea area = SettingArea::Microphone;
  ParamKey key{};            // Parameter
  int bank = -1, band = -1;  // Band
  uint16_t offset = 0;       // Room: the filter-memory bytes of the item
  uint16_t length = 0;
  std::string name;           // "mic.master.volume", "0.3" (bank.band), "levels"
  std::string current, file;  // the two values as text
};

// Reads a preset file's image for a comparison; image bytes a short file lacks are those of the
// console's own image, so they never show as differences. Nothing in the context changes.
ModeFileResult ReadModeImage(const DspContext& ctx, const std::string& path, DeviceImage& image);

// Differences between what the console holds (the processor's setting as read and edited) and
// the image of a preset file, in table order: parameters, bands, room items.
std::vector<SettingDifference> CompareWithImage(const DspContext& ctx, const DeviceImage& file);

// Writes the file's value of each difference the way an edit of that setting does. All of them
// together are one step of the edit history.
void TakeFileValues(DspContext& ctx, const DeviceImage& file,
                    std::span<const SettingDifference> differences);

}  // namespace dsp
