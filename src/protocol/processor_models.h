// What the console knows about each processor model: the input source window's template, whether
// it has HDMI outputs, which input sources it has (and what an unknown source becomes when a
// preset is loaded), and how many microphone ports it has. Model names compare without regard to
// case (ASCII), except where a rule says otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace dsp::models {

constexpr int kMusicInputs = 14;

bool SameModel(std::string_view a, std::string_view b);

// An input source template: the dialog id of its window and the label of each shown input
// (null for a hidden row).
struct InputTemplate {
  int id;
  std::array<const char*, kMusicInputs> labels;
};
constexpr int kDefaultTemplate = 512;     // names the console does not know
constexpr int kInputBoardTemplate = 542;  // a self-describing input board
// Template kDefaultTemplate for an unknown name.
const InputTemplate& InputTemplateForModel(std::string_view modelName);
// The default template for an unknown id.
const InputTemplate& InputTemplateById(int id);
// The label every input has when a template or board does not name it.
const char* DefaultInputLabel(int input);

bool HasHdmiOutputs(std::string_view modelName);

// Input sources a model has and the source that replaces any other; nullopt for a model named in
// no rule (it takes any source).
struct SourceRule {
  std::span<const uint8_t> allowed;
  uint8_t fallback;
};
std::optional<SourceRule> InputSourceRule(std::string_view modelName);

// Microphone ports 3 and 4 exist only on a module named exactly "KX07".
int MicPortCount(std::string_view modelName);

// The QM1.4 board with the current command set also has the optical input (input 5), which its
// template does not show.
bool HasExtraOpticalInput(std::string_view modelName, int commandVersion);

// A self-describing input board (identity byte 0 = kSelfDescribingBoard) tells which inputs it
// has and which are Android or Bluetooth inputs in the masks A, B, C, D of bytes 1..4.
constexpr uint8_t kSelfDescribingBoard = 0x55;
struct InputBoardLayout {
  std::array<bool, kMusicInputs> present{};  // input 0 is always present
  std::array<const char*, kMusicInputs> labels{};
};
bool IsSelfDescribingBoard(const std::array<uint8_t, 6>& board);
InputBoardLayout DecodeInputBoard(const std::array<uint8_t, 6>& board);

}  // namespace dsp::models
