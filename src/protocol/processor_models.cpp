/*
 * Tables of per-model facts behind the lookups in processor_models.h. Each model row names an
 * input template by id, whether it has HDMI outputs, its allowed sources and their fallback. Every
 * name lookup goes through FindModel. When no row matches, the callers give the default template,
 * HDMI present, or no source rule. DecodeInputBoard builds its layout from a board's mask bytes
 * rather than from a table.
 */
#include "protocol/processor_models.h"

#include <algorithm>

#include "protocol/context.h"

namespace dsp::models {
namespace {

// Labels for inputs 0..13 in order. They fill the default and input-board templates, answer
// DefaultInputLabel and start every decoded board layout.
constexpr std::array<const char*, kMusicInputs> kDefaultLabels{
    "HDMI1",  "HDMI2", "HDMI3", "HDMI4", "HDMI5", "SPDIF1", "SPDIF2",
    "SPDIF3", "COAX1", "COAX2", "COAX3", "AUX1",  "AUX2",   "AUX3"};

constexpr const char* H1 = "HDMI1";
constexpr const char* H2 = "HDMI2";
constexpr const char* H3 = "HDMI3";
constexpr const char* H4 = "HDMI4";
constexpr const char* H5 = "HDMI5";
constexpr const char* S1 = "SPDIF1";
constexpr const char* S2 = "SPDIF2";
constexpr const char* A1 = "AUX1";
constexpr const char* BT = "Bluetooth";
constexpr const char* AN = "Android";
// Short names line each template row up with its input column; no hides that row.
constexpr const char* no = nullptr;

// Inputs:                            0   1   2   3   4   5        6   7   8       9        10  11
// 12     13
constexpr std::array<InputTemplate, 15> kTemplates{{
    {kDefaultTemplate, kDefaultLabels},
    {527, {H1, H2, H3, AN, no, no, no, no, no, no, no, no, no, no}},
    {528, {no, no, no, no, no, "SPDIF", no, no, "COAX", no, no, "AUX", no, no}},
    {529, {no, no, no, no, no, S1, no, no, no, no, no, "AUX", no, no}},
    {530, {H1, H2, H3, H4, no, S1, no, no, no, no, no, A1, no, no}},
    {532, {AN, H1, H2, H3, no, S1, S2, no, no, no, no, A1, no, no}},
    {534, {H1, H2, H3, H4, no, S1, S2, no, no, no, no, A1, BT, no}},
    {535, {no, no, no, no, no, S1, S2, no, "COAX1", "COAX2", no, A1, no, no}},
    {536, {AN, H1, H2, no, no, S1, no, no, no, no, no, no, no, no}},
    {537, {H1, H2, H3, H4, H5, S1, S2, no, no, no, no, "AUX", BT, no}},
    {538, {no, no, no, no, no, S1, no, no, no, no, no, A1, no, no}},
    {539, {no, no, no, no, no, S1, no, no, no, no, no, A1, no, no}},
    {540, {H1, H2, H3, H4, no, S1, no, no, no, no, no, A1, no, no}},
    {541, {no, no, no, no, no, "Digital", no, no, no, no, no, "RCA", "SC-USB", BT}},
    {kInputBoardTemplate, kDefaultLabels},
}};

// Input indexes each model may use as a source; models with the same set share one array.
constexpr uint8_t kQm516Sources[] = {5, 8, 11};
constexpr uint8_t kQm514Sources[] = {5, 11};
constexpr uint8_t kQm608Sources[] = {5, 6, 11};
constexpr uint8_t kQm482Sources[] = {0, 1, 2, 3, 5, 6, 11};
constexpr uint8_t kRn482Sources[] = {0, 1, 2, 3, 5, 6, 11, 12};
constexpr uint8_t kPv482mcSources[] = {0, 1, 2, 3, 4, 5, 6, 11, 12};
constexpr uint8_t kQm14Sources[] = {0, 1, 2, 3, 5};
constexpr uint8_t kHbSources[] = {0, 1, 2, 5};
constexpr uint8_t kRx315Sources[] = {0, 1, 2, 3};
constexpr uint8_t kLt680mbSources[] = {5, 6, 8, 9, 11};
constexpr uint8_t kKx07Sources[] = {5, 11, 12, 13};

// For every row, fallback is itself one of the row's sources.
struct Model {
  const char* name;
  int inputTemplate;
  bool hdmi;
  std::span<const uint8_t> sources;
  uint8_t fallback;
};

// One row per model, in the order names are compared.
constexpr Model kModels[] = {
    {"QM1.4", 527, true, kQm14Sources, 0},      {"QM516", 528, false, kQm516Sources, 11},
    {"QM514", 538, false, kQm514Sources, 11},   {"LT670", 538, false, kQm514Sources, 11},
    {"QM608", 529, false, kQm608Sources, 11},   {"QM482", 530, true, kQm482Sources, 0},
    {"RN482", 532, true, kRn482Sources, 3},     {"PV482MB", 534, true, kRn482Sources, 3},
    {"PV482MC", 537, true, kPv482mcSources, 5}, {"LT680MB", 535, false, kLt680mbSources, 11},
    {"HB1.4", 536, true, kHbSources, 0},        {"HB4.3", 536, true, kHbSources, 0},
    {"HB4.3MB", 536, true, kHbSources, 0},      {"QM9100", 536, true, kHbSources, 0},
    {"Z2470", 539, true, kQm514Sources, 11},    {"ZN2470", 540, true, kQm482Sources, 0},
    {"KX07", 541, false, kKx07Sources, 11},     {"RX315", kDefaultTemplate, true, kRx315Sources, 0},
};

// A linear scan returning the first row that matches ignoring ASCII case, or null.
const Model* FindModel(std::string_view name) {
  for (const Model& m : kModels)
    if (SameModel(name, m.name)) return &m;
  return nullptr;
}

}  // namespace

// Lengths must match before any character is compared, and only A..Z are folded, so "hb4.3mb"
// equals "HB4.3MB".
bool SameModel(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// An unknown id returns the front entry, the default template.
const InputTemplate& InputTemplateById(int id) {
  for (const InputTemplate& t : kTemplates)
    if (t.id == id) return t;
  return kTemplates.front();
}

const InputTemplate& InputTemplateForModel(std::string_view modelName) {
  const Model* m = FindModel(modelName);
  return InputTemplateById(m ? m->inputTemplate : kDefaultTemplate);
}

// The input is clamped first, so -1 gives "HDMI1" and 20 gives "AUX3", and at() never throws.
const char* DefaultInputLabel(int input) {
  return kDefaultLabels.at(static_cast<size_t>(std::clamp(input, 0, kMusicInputs - 1)));
}

// A name in no row counts as having HDMI outputs.
bool HasHdmiOutputs(std::string_view modelName) {
  const Model* m = FindModel(modelName);
  return !m || m->hdmi;
}

std::optional<SourceRule> InputSourceRule(std::string_view modelName) {
  const Model* m = FindModel(modelName);
  if (!m) return std::nullopt;
  return SourceRule{m->sources, m->fallback};
}

int MicPortCount(std::string_view modelName) {
  // This is a plain ==, so "kx07" gets two ports.
  return modelName == "KX07" ? 4 : 2;
}

bool HasExtraOpticalInput(std::string_view modelName, int commandVersion) {
  return SameModel(modelName, "QM1.4") && commandVersion == kRequiredCommandVersion;
}

bool IsSelfDescribingBoard(const std::array<uint8_t, 6>& board) {
  return board[0] == kSelfDescribingBoard;
}

InputBoardLayout DecodeInputBoard(const std::array<uint8_t, 6>& board) {
  const uint8_t a = board[1], b = board[2], c = board[3], d = board[4];
  InputBoardLayout layout;
  layout.present[0] = true;
  for (int i = 1; i < kMusicInputs; ++i)
    layout.present[static_cast<size_t>(i)] = i < 8 ? (a >> i) & 1 : (b >> (i - 8)) & 1;
  layout.labels = kDefaultLabels;
  auto label = [&](int input, const char* text) {
    layout.labels[static_cast<size_t>(input)] = text;
  };
  // Byte 3 marks inputs 0..7 as Android. With its bit 0 set, inputs 1..4 are then relabelled
  // HDMI1..HDMI4, overriding any Android label. Example: 0x01 gives Android, HDMI1, HDMI2, HDMI3,
  // HDMI4.
  if (c != 0) {
    for (int i = 0; i < 8; ++i)
      if ((c >> i) & 1) label(i, "Android");
    // An Android input in front moves the HDMI numbering up by one.
    if (c & 1)
      for (int i = 1; i <= 4; ++i) label(i, kDefaultLabels[static_cast<size_t>(i - 1)]);
  }
  // Bits 0..5 of byte 4 mark inputs 8..13 as Bluetooth.
  if (d != 0)
    for (int i = 8; i < kMusicInputs; ++i)
      if ((d >> (i - 8)) & 1) label(i, "Bluetooth");
  // These two run last and override earlier labels. Input 11 reads "AUX" unless byte 4 bit 5 is
  // set, and input 5 reads "SPDIF" unless byte 3 bits 6 and 7 are both set.
  if (!((d >> 5) & 1)) label(11, "AUX");
  if ((c & 0xC0) != 0xC0) label(5, "SPDIF");
  return layout;
}

}  // namespace dsp::models
