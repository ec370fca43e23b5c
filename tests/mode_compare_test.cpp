#include "presets/mode_compare.h"

#include <gtest/gtest.h>

#include "presets/edit_history.h"
#include "sound_test_support.h"

namespace dsp {
namespace {

using test::UsbRig;

// The default setting with four changes: master microphone volume 0.75, Mic A band 0 off, the
// CH1 compressor at -12 dB 4:1 10/200 ms, and the CH2 room level 1.0.
DeviceImage ChangedImage() {
  DeviceImage image = DefaultImage();
  WriteBe32(&image[FindParam(1, 14)->WireOffset()], 0x3F400002);
  image[6] = 0;
  const auto comp = MakeDynamicsRecord(-12.0f, 4.0f, 10.0f, 200.0f);
  for (int n = 0; n < 7; ++n) WriteBe32(&image[FindParam(5, 27)->WireOffset() + 4 * n], comp[n]);
  WriteBe32(&image[kRoomLevelsOffset + 4], 0x3F800000);
  return image;
}

std::vector<std::string> Names(const std::vector<SettingDifference>& diff) {
  std::vector<std::string> names;
  for (const auto& d : diff) names.push_back(d.name);
  return names;
}

TEST(ModeCompare, ListsEachDifferenceWithBothValues) {
  UsbRig rig;
  EXPECT_TRUE(CompareWithImage(rig.ctx, DefaultImage()).empty());
  const auto diff = CompareWithImage(rig.ctx, ChangedImage());
  ASSERT_EQ(Names(diff),
            (std::vector<std::string>{"mic.master.volume", "out1.comp", "0.0", "level.ch2"}));
  EXPECT_EQ(diff[0].area, SettingArea::Microphone);
  EXPECT_EQ(diff[0].current, "50");
  EXPECT_EQ(diff[0].file, "75");
  EXPECT_EQ(diff[1].area, SettingArea::Output);
  EXPECT_EQ(diff[2].kind, SettingDifference::Kind::Band);
  EXPECT_EQ(diff[2].current, "gain=0 freq=25 q=1.414 type=1");
  EXPECT_EQ(diff[2].file, "gain=0 freq=25 q=1.414 type=0");
  EXPECT_EQ(diff[3].area, SettingArea::Room);
  EXPECT_EQ(diff[3].current, "0");
  EXPECT_EQ(diff[3].file, "1");
}

TEST(ModeCompare, TakingTheFileValuesWritesThemAsEditsInOneStep) {
  UsbRig rig;
  rig.ctx.history.EnableForThisThread();
  const DeviceImage file = ChangedImage();
  const auto diff = CompareWithImage(rig.ctx, file);

  TakeFileValues(rig.ctx, file, std::span(diff).first(1));
  EXPECT_EQ(rig.Sent(), std::vector<std::string>{"09 00 01 0E 01 3F 40 00 02"});
  EXPECT_EQ(Names(CompareWithImage(rig.ctx, file)),
            (std::vector<std::string>{"out1.comp", "0.0", "level.ch2"}));

  TakeFileValues(rig.ctx, file, std::span(diff).subspan(1));
  const auto sent = rig.Sent();
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[1].substr(0, 14), "09 00 05 1B 07");      // the compressor record
  EXPECT_EQ(sent[2].substr(0, 14), "09 00 01 12 05");      // Mic A band 0's filter
  EXPECT_EQ(sent[3], "85 00 00 07 00 96 00 19 05 86 00");  // ... and its record
  EXPECT_EQ(sent[4], "85 05 52 04 3F 80 00 00");           // CH2's room level
  EXPECT_TRUE(CompareWithImage(rig.ctx, file).empty());
  EXPECT_EQ(rig.ctx.model.Dynamics({5, 27}).ratio, 4.0f);

  // Each take is one step; taking back the second brings its three differences back.
  EXPECT_EQ(rig.ctx.history.UndoCount(), 2u);
  ASSERT_TRUE(UndoEdit(rig.ctx));
  EXPECT_EQ(Names(CompareWithImage(rig.ctx, file)),
            (std::vector<std::string>{"out1.comp", "0.0", "level.ch2"}));
}

}  // namespace
}  // namespace dsp
