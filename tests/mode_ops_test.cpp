/*
 * Tests the mode-slot operations over a recording USB transport: taking a slot from a file name,
 * loading, factory recall, storing, finishing a deferred store, and saving or loading a mode file.
 * Each test builds a fresh Fixture, calls the operation, then checks the frames the transport
 * recorded and the context fields the call leaves behind.
 */
#include "presets/mode_ops.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "protocol/write_path.h"
#include "test_support.h"

namespace dsp {
namespace {

namespace fs = std::filesystem;

struct Fixture {
  // Timing is scaled to a thousandth so write-path waits stay short; command version 20 set here
  // is what FinishPendingStore must match, as moving it to 17 in the store test shows.
  Fixture() : ctx(LinkTiming{}.Scaled(0.001)) {
    ctx.SetTransport(link);
    Identity id;
    id.modelName = "QM482";
    id.commandVersion = 20;
    ctx.identity.Set(id);
  }
  std::shared_ptr<test::RecordingTransport> link =
      std::make_shared<test::RecordingTransport>(LinkKind::Usb);
  DspContext ctx;
};

TEST(ModeOps, SlotFromFileName) {
  // Slots are zero-based: m or M followed by 1 to 4 gives 0 to 3, anything may follow the digit,
  // and a directory part is ignored; digit 5, no digit, an empty name or a letter before the m
  // give -1.
  const std::pair<const char*, int> cases[] = {
      {"m1.mode", 0},   {"M1.mode", 0},  {"/x/M3 party.mode", 2},  {"m4", 3}, {"m2.backup.mode", 1},
      {"m5.mode", -1},  {"my.mode", -1}, {"/m1/setting.mode", -1}, {"", -1},  {"m.mode", -1},
      {"am1.mode", -1}, {"M4RIGHT", 3},
  };
  for (auto [name, slot] : cases) EXPECT_EQ(SlotFromFileName(name), slot) << name;
}

TEST(ModeOps, LoadAndFactoryRecallClearStatusHoldPollingAndMakeTheSlotCurrent) {
  struct Case {
    bool factory;
    int slot;
    const char* sent;
    int current;
  };
  // Out-of-range slots are clamped: 9 goes out as 03 and -4 as 00, and currentMode takes the
  // clamped value.
  const Case cases[] = {{false, 1, "05 01", 1},
                        {true, 2, "06 02", 2},
                        {false, 9, "05 03", 3},
                        {true, -4, "06 00", 0}};
  for (const Case& c : cases) {
    Fixture f;
    f.ctx.status.Set(StatusBlock{1, 2, 3});
    f.ctx.parametersChanged = true;  // asking is the console's business; the load still goes out
    ASSERT_TRUE(c.factory ? FactoryRecall(f.ctx, c.slot) : LoadMode(f.ctx, c.slot));
    EXPECT_EQ(f.link->Sent(), std::vector<std::string>{c.sent});
    EXPECT_EQ(f.ctx.status.Get(), StatusBlock{});
    EXPECT_FALSE(f.ctx.linkIdle);
    EXPECT_EQ(f.ctx.currentMode, c.current);
  }
}

// With the transport closed, every call fails before changing currentMode, linkIdle or
// pendingStoreSlot, and nothing is sent.
TEST(ModeOps, NothingHappensWithoutALink) {
  Fixture f;
  f.link->SetOpen(false);
  f.ctx.currentMode = 2;
  EXPECT_FALSE(LoadMode(f.ctx, 0));
  EXPECT_FALSE(FactoryRecall(f.ctx, 0));
  EXPECT_FALSE(SaveMode(f.ctx, 0));
  SyncRunner sync(f.ctx);
  EXPECT_EQ(LoadModeFile(f.ctx, sync, "m1.mode").outcome, ModeFileCommand::NotConnected);
  EXPECT_EQ(SaveModeFile(f.ctx, "m1.mode").outcome, ModeFileCommand::NotConnected);
  EXPECT_EQ(f.ctx.currentMode, 2);
  EXPECT_TRUE(f.ctx.linkIdle);
  EXPECT_EQ(f.ctx.pendingStoreSlot, -1);
  EXPECT_TRUE(f.link->Sent().empty());
}

TEST(ModeOps, StoreClearsChangesAndPendingStoreSelectsThenStores) {
  Fixture f;
  f.ctx.parametersChanged = true;
  ASSERT_TRUE(SaveMode(f.ctx, 3));
  EXPECT_FALSE(f.ctx.parametersChanged);
  EXPECT_EQ(f.ctx.currentMode, 3);
  EXPECT_EQ(f.link->Sent(), std::vector<std::string>{"04 03"});

  Fixture g;
  g.ctx.pendingStoreSlot = 2;
  g.ctx.identity.Update([](Identity& id) { id.commandVersion = 17; });
  EXPECT_FALSE(FinishPendingStore(g.ctx));  // a mismatch keeps the slot for the next write
  EXPECT_EQ(g.ctx.pendingStoreSlot, 2);
  g.ctx.identity.Update([](Identity& id) { id.commandVersion = 20; });
  EXPECT_TRUE(FinishPendingStore(g.ctx));
  EXPECT_EQ(g.ctx.pendingStoreSlot, -1);
  EXPECT_EQ(g.ctx.currentMode, 2);
  // Selecting with 03 comes before storing with 04; the slot then returns to -1, so a second call
  // has nothing to finish.
  EXPECT_EQ(g.link->Sent(), (std::vector<std::string>{"03 02", "04 02"}));
  EXPECT_FALSE(FinishPendingStore(g.ctx));
}

TEST(ModeOps, FileCommandsSetThePendingSlotAndStoreTheCurrentSlot) {
  const test::ScratchDir dir("modeops");
  ASSERT_TRUE(dir.Ok());
  Fixture f;
  f.ctx.currentMode = 1;
  // Saving stores current slot 1, not slot 2 that the name gives; only loading takes the slot from
  // the name.
  const auto saved = SaveModeFile(f.ctx, (dir / "M3 party.mode").string());
  ASSERT_EQ(saved.outcome, ModeFileCommand::Done) << saved.file.message;
  EXPECT_EQ(f.link->Sent(), std::vector<std::string>{"04 01"});

  SyncRunner sync(f.ctx);
  // A refused file still leaves the slot its name asked for.
  EXPECT_EQ(LoadModeFile(f.ctx, sync, (dir / "m2-missing.mode").string()).outcome,
            ModeFileCommand::FileRefused);
  EXPECT_EQ(f.ctx.pendingStoreSlot, 1);
  const auto loaded = LoadModeFile(f.ctx, sync, (dir / "M3 party.mode").string());
  ASSERT_EQ(loaded.outcome, ModeFileCommand::Done) << loaded.file.message;
  EXPECT_EQ(f.ctx.pendingStoreSlot, 2);
  ASSERT_TRUE(sync.WaitIdle(std::chrono::seconds(10)));
  const auto sent = f.link->Sent();
  // The load, once the sync runner is idle, has sent one leading frame, kImageBlockCount blocks
  // and a final 32.
  ASSERT_EQ(sent.size(), 1u + kImageBlockCount + 1);
  EXPECT_EQ(sent.back(), "32");
}

}  // namespace
}  // namespace dsp
