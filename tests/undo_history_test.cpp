/*
 * Tests the context's edit history: how edits made through the write path group into undo steps,
 * and what undo and redo send and restore. Steps are formed by gestures, by implicit steps that
 * run until closed, and by merge keys with a pause limit. HistoryRig adds to a USB rig a clock the
 * test moves, a listener that logs history events, and recording for the test thread only. After
 * an undo or redo, each test compares the hex of the packets sent since a count taken just before
 * it, so earlier writes do not matter. Other cases check when the history survives and when it is
 * cleared.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "eq/eq_banks.h"
#include "presets/edit_history.h"
#include "protocol/write_path.h"
#include "sound_test_support.h"
#include "speakers/output_link.h"

namespace dsp {
namespace {

using namespace std::chrono_literals;
using test::Bits;
using test::ParamWriteHex;
using test::UsbRig;

// A rig whose history records the test thread's edits on a clock the test moves.
struct HistoryRig : UsbRig {
  HistoryRig() {
    // The clock starts at the zero time point and moves only when a test adds to now, so the pause
    // timing between edits is fixed.
    ctx.history.SetClock([this] { return now; });
    ctx.history.SetListener([this](HistoryEvent e) {
      std::lock_guard lock(mutex);
      events.push_back(e);
    });
    // Edits on other threads are not recorded, as OnlyTheEnabledThreadRecords checks.
    ctx.history.EnableForThisThread();
  }
  std::vector<std::string> SentAfter(size_t n) const {
    const auto all = Sent();
    // n is clamped to the number of packets, so a count past the end gives an empty list.
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(n, all.size())), all.end()};
  }
  std::vector<HistoryEvent> Events() {
    std::lock_guard lock(mutex);
    return events;
  }
  std::chrono::steady_clock::time_point now{};
  std::mutex mutex;
  std::vector<HistoryEvent> events;
};

// A band record is length bytes of filter memory starting at offset. Mic A band 3's record write
// carries address 00 15, which is offset 21, and length 07.
std::string FilterHex(const DspContext& ctx, int offset, int length = kBandRecordSize) {
  const FilterMemory fm = ctx.model.Filter();
  return HexBytes(std::span(&fm[offset], static_cast<size_t>(length)));
}

// The coefficient write of Mic A band 3 at 1 kHz, +6 dB, Q 1.41, and its record write.
const std::vector<std::string> kPeakingBandWrites = {
    ParamWriteHex(1, 21,
                  {Bits(1.919976144), Bits(-0.936543542), Bits(1.031577911), Bits(-1.919976144),
                   Bits(0.904965631)}),
    "85 00 15 07 00 D2 03 E8 05 82 01"};

TEST(UndoHistory, ADragOfFiftyMovesIsOneStepAndUndoSendsTheBandBack) {
  HistoryRig rig;
  {
    // The press and the drag are separate gestures, so they make two steps; undoing the drag
    // brings the band back to the press's 1000 Hz (03 E8).
    const EditGesture press(rig.ctx.history);
    SendEqBand(rig.ctx, 0, 3, 1, 1000, 6.0f, 1.41f);
  }
  {
    const EditGesture drag(rig.ctx.history);
    for (int n = 1; n <= 50; ++n) SendEqBand(rig.ctx, 0, 3, 1, 1000 + 20 * n, 6.0f, 1.41f);
  }
  ASSERT_EQ(rig.ctx.history.UndoCount(), 2u);
  EXPECT_EQ(rig.ctx.history.UndoTopic(),
            (StepTopic{StepTopic::Kind::Band, StepTopic::BandField::Frequency, {}, 0, 3}));

  const size_t before = rig.Sent().size();
  ASSERT_TRUE(UndoEdit(rig.ctx));
  EXPECT_EQ(rig.SentAfter(before), kPeakingBandWrites);
  EXPECT_EQ(FilterHex(rig.ctx, 21), "00 D2 03 E8 05 82 01");
  EXPECT_EQ(rig.ctx.history.UndoCount(), 1u);
  EXPECT_EQ(rig.ctx.history.RedoCount(), 1u);

  // Redo ends where the drag ended: 2000 Hz.
  ASSERT_TRUE(RedoEdit(rig.ctx));
  // 07 D0 = 2000 = 1000 + 20 × 50, the drag's last move.
  EXPECT_EQ(FilterHex(rig.ctx, 21), "00 D2 07 D0 05 82 01");
}

TEST(UndoHistory, UndoOfABankPasteRestoresAndSendsEveryRecord) {
  HistoryRig rig;
  {
    const EditGesture drag(rig.ctx.history);
    for (int band = 0; band < 15; ++band)
      SendEqBand(rig.ctx, 0, band, 2, 3000 + band, -3.0f, 0.707f);
  }
  SetEqCopySlot(rig.ctx, 0);
  // The paste onto the record bank is recorded as its own step, separate from the gesture that
  // edited bank 0.
  ASSERT_TRUE(PasteEqBank(rig.ctx, kRecordBank));  // one step by itself, no gesture around it
  ASSERT_EQ(rig.ctx.history.UndoCount(), 2u);
  EXPECT_EQ(rig.ctx.history.UndoTopic()->kind, StepTopic::Kind::Bank);
  EXPECT_EQ(rig.ctx.history.UndoTopic()->bank, kRecordBank);

  const size_t before = rig.Sent().size();
  ASSERT_TRUE(UndoEdit(rig.ctx));
  // The record output's default bands: 31, 62, 125, 250 and 500 Hz, flat, Q 1.414, at 1323.
  const char* kRecords[] = {"00 96 00 1F 05 86 01", "00 96 00 3E 05 86 01", "00 96 00 7D 05 86 01",
                            "00 96 00 FA 05 86 01", "00 96 01 F4 05 86 01"};
  const char* kAddresses[] = {"05 2B", "05 32", "05 39", "05 40", "05 47"};
  const std::vector<std::string> sent = rig.SentAfter(before);
  // Five record bands, each sent back as a coefficient write followed by a record write, make 10
  // packets.
  ASSERT_EQ(sent.size(), 10u);
  for (int band = 0; band < 5; ++band) {
    SCOPED_TRACE(band);
    // The record bands sit at 1323 + 7 × band; the addresses 05 2B, 05 32 and so on are those same
    // offsets.
    EXPECT_EQ(FilterHex(rig.ctx, 1323 + 7 * band), kRecords[band]);
    EXPECT_EQ(sent[2 * band].substr(0, 14), "09 00 0D 0" + std::to_string(band) + " 05");
    EXPECT_EQ(sent[2 * band + 1], std::string("85 ") + kAddresses[band] + " 07 " + kRecords[band]);
  }
  // The coefficients are those of an edit of the band to its old value.
  UsbRig fresh;
  // A fresh rig computes the coefficients of band 4 at 500 Hz flat. These must match sent[8], the
  // coefficient write of the fifth band.
  SendEqBand(fresh.ctx, kRecordBank, 4, 1, 500, 0.0f, 1.414f);
  EXPECT_EQ(sent[8], fresh.Sent()[0]);
}

TEST(UndoHistory, UndoOfALinkedOutputEditWritesEveryLinkedOutput) {
  HistoryRig rig;
  // Recording is off while the outputs are linked and set to 50, so the setup is not an undo step.
  rig.ctx.history.Disable();
  SetParameter(rig.ctx, 5, 16, kChL);
  SetParameter(rig.ctx, 6, 16, kChR);
  SetParameter(rig.ctx, 5, 20, 50);
  SetParameter(rig.ctx, 6, 20, 50);
  rig.ctx.history.EnableForThisThread();
  {
    const EditGesture slider(rig.ctx.history);
    for (int v = 51; v <= 80; ++v) {
      const auto outputs = LinkedOutputs(rig.ctx, 0);
      for (int j = 0; j < 8; ++j)
        if (outputs[j]) SetParameter(rig.ctx, 5 + j, 20, v);
    }
  }
  const size_t before = rig.Sent().size();
  ASSERT_TRUE(UndoEdit(rig.ctx));
  // The one slider step covers both linked outputs, so undo writes 50 back to output 5 and to
  // output 6.
  EXPECT_EQ(rig.SentAfter(before),
            (std::vector<std::string>{"09 00 05 14 01 3F 00 00 02", "09 00 06 14 01 3F 00 00 02"}));
  EXPECT_EQ(rig.ctx.model.ModelInt({6, 20}), 50);
}

TEST(UndoHistory, RedoAfterUndoGivesTheSameImageByteForByte) {
  HistoryRig rig;
  const DeviceImage image0 = rig.ctx.model.Image();
  const FilterMemory filter0 = rig.ctx.model.Filter();
  // Each edit runs in its own gesture, giving six steps of six different kinds of write.
  const auto edit = [&](auto&& f) {
    const EditGesture g(rig.ctx.history);
    f();
  };
  edit([&] { SetParameter(rig.ctx, 1, 14, 65); });
  edit([&] { SetParameter(rig.ctx, 5, 18, 247.0); });
  edit([&] { WriteRawWords(rig.ctx, 5, 27, MakeDynamicsRecord(-12.0f, 4.0f, 10.0f, 200.0f)); });
  edit([&] { SendEqBand(rig.ctx, 9, 12, 5, 8000, 4.5f, 0.9f); });
  edit([&] { ResetChannelBankLowPass(rig.ctx, 10); });
  edit([&] {
    const uint8_t levels[4] = {0x3F, 0x80, 0x00, 0x00};
    rig.ctx.model.WriteFilter(kRoomLevelsOffset + 8, levels);
    WriteMemory(rig.ctx, kRoomLevelsOffset + 8, 4, levels);
  });
  ASSERT_EQ(rig.ctx.history.UndoCount(), 6u);
  const DeviceImage image1 = rig.ctx.model.Image();
  const FilterMemory filter1 = rig.ctx.model.Filter();
  const ModelCell compressor1 = rig.ctx.model.ModelValue({5, 27});

  // Undo until UndoEdit returns false, which happens when no step is left; the redo loop below
  // works the same way.
  while (UndoEdit(rig.ctx)) {
  }
  EXPECT_EQ(rig.ctx.model.Image(), image0);
  EXPECT_EQ(rig.ctx.model.Filter(), filter0);
  while (RedoEdit(rig.ctx)) {
  }
  EXPECT_EQ(rig.ctx.model.Image(), image1);
  EXPECT_EQ(rig.ctx.model.Filter(), filter1);
  EXPECT_EQ(rig.ctx.model.ModelValue({5, 27}), compressor1);
  EXPECT_EQ(rig.ctx.history.UndoCount(), 6u);
}

TEST(UndoHistory, RunsOfNotchesMergeOnlyOnOneItemWithoutAPause) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::chrono::milliseconds>> notches;  // key, pause before
    size_t steps;
  } cases[] = {
      {"one run", {{"b3", 0ms}, {"b3", 300ms}, {"b3", 690ms}, {"b3", 700ms}}, 1},
      {"a pause splits it", {{"b3", 0ms}, {"b3", 300ms}, {"b3", 701ms}}, 2},
      {"another band", {{"b3", 0ms}, {"b4", 100ms}, {"b3", 100ms}}, 3},
      {"no key never merges", {{"", 0ms}, {"", 10ms}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HistoryRig rig;
    int gain = 0;
    for (const auto& [key, pause] : c.notches) {
      // The clock moves by the pause before each notch's gesture opens.
      rig.now += pause;
      const EditGesture notch(rig.ctx.history, key);
      SendEqBand(rig.ctx, 0, key == "b4" ? 4 : 3, 1, 1000, static_cast<float>(++gain), 1.41f);
    }
    EXPECT_EQ(rig.ctx.history.UndoCount(), c.steps);
  }

  // Notches whose handlers write outside any gesture merge by the key set before each.
  {
    HistoryRig rig;
    for (int n = 0; n < 3; ++n) {
      rig.now += 400ms;
      rig.ctx.history.SetNextMergeKey("b3");
      SendEqBand(rig.ctx, 0, 3, 1, 1000, static_cast<float>(n + 1), 1.41f);
      rig.ctx.history.CloseImplicitStep();
    }
    rig.ctx.history.SetNextMergeKey({});
    SetParameter(rig.ctx, 1, 14, 20);
    rig.ctx.history.CloseImplicitStep();
    EXPECT_EQ(rig.ctx.history.UndoCount(), 2u);
  }

  // A notch after an undo starts a new step, and the undone step can no longer be redone.
  HistoryRig rig;
  for (int n = 0; n < 2; ++n) {
    const EditGesture notch(rig.ctx.history, "b3");
    SendEqBand(rig.ctx, 0, 3, 1, 1000, static_cast<float>(n + 1), 1.41f);
  }
  // An undo followed by a new notch with the same key opens a new step rather than merging, and it
  // discards the redo.
  ASSERT_TRUE(UndoEdit(rig.ctx));
  {
    const EditGesture notch(rig.ctx.history, "b3");
    SendEqBand(rig.ctx, 0, 3, 1, 1000, 5.0f, 1.41f);
  }
  EXPECT_EQ(rig.ctx.history.UndoCount(), 1u);
  EXPECT_FALSE(rig.ctx.history.CanRedo());
}

TEST(UndoHistory, WritesOutsideAGestureFormOneStepUntilClosed) {
  HistoryRig rig;
  // Recording is off while the pitch is set to 2, so that state is the starting point, not a step.
  rig.ctx.history.Disable();
  const uint8_t pitch2[4] = {0, 0, 0, 7};
  rig.ctx.model.SetModelValue({4, 21}, ModelCell::Int(2));
  WriteRawParameter(rig.ctx, 4, 21, pitch2, 1);
  rig.ctx.history.EnableForThisThread();

  // The pitch is kept in the model cell only; undo sends it back from there.
  rig.ctx.model.SetModelValue({4, 21}, ModelCell::Int(-3));
  const uint8_t pitchMinus3[4] = {0, 0, 0, 2};
  WriteRawParameter(rig.ctx, 4, 21, pitchMinus3, 1);
  SetParameter(rig.ctx, 1, 14, 20);
  // The pitch write and the level write fall in one implicit step, which opens once.
  EXPECT_EQ(rig.Events(), std::vector<HistoryEvent>{HistoryEvent::ImplicitOpened});
  rig.ctx.history.CloseImplicitStep();
  SetParameter(rig.ctx, 1, 14, 30);
  rig.ctx.history.CloseImplicitStep();
  ASSERT_EQ(rig.ctx.history.UndoCount(), 2u);
  EXPECT_EQ(rig.ctx.history.UndoTopic()->key, (ParamKey{1, 14}));

  ASSERT_TRUE(UndoEdit(rig.ctx));
  const size_t before = rig.Sent().size();
  ASSERT_TRUE(UndoEdit(rig.ctx));
  // The second undo sends the pitch back as the bytes 00 00 00 07 stored with value 2, then the
  // level of {1, 14}.
  EXPECT_EQ(rig.SentAfter(before), (std::vector<std::string>{"09 00 04 15 01 00 00 00 07",
                                                             ParamWriteHex(1, 14, {0x3F000000})}));
  EXPECT_EQ(rig.ctx.model.ModelInt({4, 21}), 2);
}

TEST(UndoHistory, ClearedByANewSettingButNotByALostLink) {
  HistoryRig rig;
  SetParameter(rig.ctx, 1, 14, 20);
  rig.ctx.history.CloseImplicitStep();
  // Dropping the transport keeps the steps, and undo and redo still work on the model and image.
  rig.ctx.SetTransport(nullptr);  // the link is lost: the steps stay
  EXPECT_TRUE(rig.ctx.history.CanUndo());
  // Without a link undo still puts the value back in the model and the image.
  ASSERT_TRUE(UndoEdit(rig.ctx));
  ASSERT_TRUE(RedoEdit(rig.ctx));
  EXPECT_EQ(rig.ctx.model.ModelInt({1, 14}), 20);

  rig.ctx.ImageToModel();  // the end of every full read and every file load
  EXPECT_FALSE(rig.ctx.history.CanUndo());
  EXPECT_FALSE(rig.ctx.history.CanRedo());
  EXPECT_EQ(rig.Events().back(), HistoryEvent::Cleared);
}

TEST(UndoHistory, OnlyTheEnabledThreadRecords) {
  HistoryRig rig;
  // An edit made on a thread that was never enabled leaves the history empty.
  std::thread other([&] { SetParameter(rig.ctx, 1, 14, 20); });
  other.join();
  rig.ctx.history.CloseImplicitStep();
  EXPECT_FALSE(rig.ctx.history.CanUndo());

  // After Disable even the test thread's edits are not recorded, and UndoEdit returns false with
  // no step to undo.
  rig.ctx.history.Disable();
  SetParameter(rig.ctx, 1, 14, 30);
  rig.ctx.history.CloseImplicitStep();
  EXPECT_FALSE(rig.ctx.history.CanUndo());
  EXPECT_FALSE(UndoEdit(rig.ctx));
}

}  // namespace
}  // namespace dsp
