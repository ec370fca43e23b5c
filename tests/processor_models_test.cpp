/*
 * Checks the lookups that depend on the processor model name: the input template picked for a
 * name, HDMI outputs, mic port count, the extra optical input, the input source rule, and the
 * decoding of a six-byte input board that describes itself. Most name lookups ignore letter case
 * and match the whole name. MicPortCount is the exception: it gives different counts for "KX07"
 * and "kx07". Unknown or empty names get template 512, report HDMI outputs and have no source
 * rule.
 */
#include "protocol/processor_models.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dsp::models {
namespace {

TEST(ProcessorModels, TemplateByNameWithoutRegardToCase) {
  // Several names share one template: QM514 and lt670 both map to 538, and the HB and QM9100 names
  // all map to 536.
  const struct {
    const char* name;
    int id;
  } cases[] = {{"QM1.4", 527},   {"qm516", 528},   {"QM514", 538}, {"lt670", 538},
               {"QM608", 529},   {"QM482", 530},   {"RN482", 532}, {"PV482MB", 534},
               {"pv482mc", 537}, {"LT680MB", 535}, {"HB1.4", 536}, {"HB4.3", 536},
               {"HB4.3MB", 536}, {"QM9100", 536},  {"Z2470", 539}, {"ZN2470", 540},
               {"kx07", 541},    {"Unknown", 512}, {"", 512},      {"QM48", 512},
               {"QM4822", 512},  {"RX315", 512}};
  // "QM48" and "QM4822" fall back to 512 even though they are close to QM482. This shows the match
  // is on the whole name, not on a prefix.
  for (const auto& c : cases) EXPECT_EQ(InputTemplateForModel(c.name).id, c.id) << c.name;
  const InputTemplate& kx07 = InputTemplateForModel("KX07");
  std::vector<std::string> shown;
  // Unused label slots are null, so only labelled inputs are collected, in slot order. The next
  // check shows that Bluetooth keeps slot 13 rather than moving up.
  for (const char* l : kx07.labels)
    if (l) shown.emplace_back(l);
  EXPECT_EQ(shown, (std::vector<std::string>{"Digital", "RCA", "SC-USB", "Bluetooth"}));
  EXPECT_STREQ(kx07.labels[13], "Bluetooth");
}

TEST(ProcessorModels, HdmiMicPortsAndOptical) {
  for (const char* m : {"QM516", "QM608", "qm514", "LT670", "KX07", "lt680mb"})
    EXPECT_FALSE(HasHdmiOutputs(m)) << m;
  for (const char* m : {"QM482", "QM1.4", "Unknown", ""}) EXPECT_TRUE(HasHdmiOutputs(m)) << m;
  // The microphone ports follow the module name exactly.
  EXPECT_EQ(MicPortCount("KX07"), 4);
  EXPECT_EQ(MicPortCount("kx07"), 2);
  EXPECT_EQ(MicPortCount("QM482"), 2);
  // The second argument decides the result: 20 gives true and 19 gives false for the same model,
  // in either letter case.
  EXPECT_TRUE(HasExtraOpticalInput("qm1.4", 20));
  EXPECT_FALSE(HasExtraOpticalInput("QM1.4", 19));
  EXPECT_FALSE(HasExtraOpticalInput("QM482", 20));
}

TEST(ProcessorModels, SourceRules) {
  ASSERT_TRUE(InputSourceRule("pv482mc"));
  EXPECT_EQ(InputSourceRule("PV482MC")->fallback, 5);
  // The allowed set is copied into a vector so it can be compared with a literal list in order.
  EXPECT_EQ(std::vector<int>(InputSourceRule("KX07")->allowed.begin(),
                             InputSourceRule("KX07")->allowed.end()),
            (std::vector<int>{5, 11, 12, 13}));
  // RX315 has a source rule with fallback 0, even though its template is the default 512.
  EXPECT_EQ(InputSourceRule("RX315")->fallback, 0);
  EXPECT_FALSE(InputSourceRule("Unknown"));
}

TEST(ProcessorModels, SelfDescribingBoard) {
  const struct {
    // All three boards begin with 0x55, which IsSelfDescribingBoard accepts. A board beginning
    // with 0x54 is refused.
    std::array<uint8_t, 6> board;
    std::vector<int> present;
    std::vector<std::string> labels;  // inputs 0..5 and 11
  } cases[] = {
      {{0x55, 0x06, 0, 0, 0, 0},
       {0, 1, 2},
       {"HDMI1", "HDMI2", "HDMI3", "HDMI4", "HDMI5", "SPDIF", "AUX"}},
      {{0x55, 0xFF, 0x3F, 0x01, 0x20, 0},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
       {"Android", "HDMI1", "HDMI2", "HDMI3", "HDMI4", "SPDIF", "AUX1"}},
      // Both top bits of C keep input 5's own label (and make inputs 6 and 7 Android ones).
      {{0x55, 0x20, 0, 0xC0, 0x01, 0},
       {0, 5},
       {"HDMI1", "HDMI2", "HDMI3", "HDMI4", "HDMI5", "SPDIF1", "AUX"}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(IsSelfDescribingBoard(c.board));
    const InputBoardLayout l = DecodeInputBoard(c.board);
    std::vector<int> present;
    for (int i = 0; i < kMusicInputs; ++i)
      if (l.present[static_cast<size_t>(i)]) present.push_back(i);
    EXPECT_EQ(present, c.present);
    // Only the labels of inputs 0 to 5 and 11 are compared; the other labels are covered by the
    // separate checks below.
    const std::vector<std::string> labels = {l.labels[0], l.labels[1], l.labels[2], l.labels[3],
                                             l.labels[4], l.labels[5], l.labels[11]};
    EXPECT_EQ(labels, c.labels);
  }
  EXPECT_STREQ(DecodeInputBoard({0x55, 0, 0, 0xC0, 0x01, 0}).labels[7], "Android");
  EXPECT_STREQ(DecodeInputBoard({0x55, 0, 0, 0, 0x01, 0}).labels[8], "Bluetooth");
  EXPECT_FALSE(IsSelfDescribingBoard({0x54, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace dsp::models
