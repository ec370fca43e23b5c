/*
 * Tests the SyncRunner's full read and full write against a simulated processor reached through a
 * SimLink. Each Rig joins a context whose link timing is scaled to a tenth, an event recorder, a
 * debug sink and the link. A test starts sequences, waits on the runner's count of completed
 * sequences, then compares the simulator's command log, the context's model and flags, and the
 * TransferEnded notices with what is expected. Further cases cover lost links, withheld replies,
 * reads and writes asked for while a sequence runs, shutdown, and loading a preset file into a
 * slot.
 */
#include "protocol/sync.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "presets/mode_ops.h"
#include "sim_link.h"
#include "test_support.h"

namespace dsp {
namespace {

using namespace std::chrono_literals;
constexpr auto kWait = 20s;  // only reached when something is broken

// Every command the simulator received, as hex text, in the order it arrived.
std::vector<std::string> Log(const dspsim::SimProcessor& sim) {
  std::vector<std::string> out;
  for (const auto& p : sim.CommandLog()) out.push_back(HexBytes(p));
  return out;
}

// The four single-byte queries that open every full read; a rejected command version makes the
// read send them twice.
std::vector<std::string> IdentityQueries() {
  return {"80", "7F", "81", "7E"};
}

// The exact commands of a complete full read.
std::vector<std::string> FullReadCommands() {
  std::vector<std::string> v = IdentityQueries();
  v.push_back("07");
  // 63 blocks of 56 bytes, the last one 46: the offset as two big-endian bytes, then the length.
  // Block 62 starts at 56 × 62 = 3472 = 0x0D90, giving "30 0D 90 2E", so the image ends at byte
  // 3518.
  for (int i = 0; i < 63; ++i) {
    const uint8_t b[] = {0x30, static_cast<uint8_t>((56 * i) >> 8), static_cast<uint8_t>(56 * i),
                         static_cast<uint8_t>(i == 62 ? 46 : 56)};
    v.push_back(HexBytes(b));
  }
  // Once every block is in, 92 and then 62 close the read, for 4 + 1 + 63 + 2 = 70 commands.
  v.push_back("92");
  v.push_back("62");
  return v;
}

// Every seventh byte becomes n × 31 + seed, cut to 8 bits; the other bytes keep the defaults.
DeviceImage PatternImage(uint8_t seed) {
  DeviceImage image = DefaultImage();
  for (size_t n = 0; n < image.size(); n += 7) image[n] = static_cast<uint8_t>(n * 31 + seed);
  return image;
}

// events and debug come before ctx so they outlive it, and sync comes last because its initializer
// binds ctx. A nonzero closeAfter cuts the link after that many commands, and the lost-link tests
// check that the log holds exactly that many.
struct Rig {
  explicit Rig(dspsim::SimIdentity id = {}, int closeAfter = 0, LinkKind kind = LinkKind::Usb)
      : ctx(LinkTiming{}.Scaled(0.1)), sim(std::move(id)) {
    ctx.linkKind = kind;
    ctx.SetEvents(&events);
    debug.Attach(ctx);
    link = std::make_shared<test::SimLink>(ctx, sim, kind, closeAfter);
    ctx.SetTransport(link);
  }
  // The runner is shut down before the transport is dropped, so no sequence thread still sends on
  // the link.
  ~Rig() {
    sync.Shutdown();
    ctx.SetTransport(nullptr);
  }
  std::vector<uintptr_t> Ended() const {
    std::vector<uintptr_t> w;
    for (const auto& c : events.Calls())
      if (c.message == ConsoleMessage::TransferEnded) w.push_back(c.wParam);
    return w;
  }

  test::RecordingEvents events;
  test::DebugLines debug;
  DspContext ctx;
  dspsim::SimProcessor sim;
  std::shared_ptr<test::SimLink> link;
  SyncRunner sync{ctx};
};

TEST(Sync, FullReadSendsTheExactSequenceAndMirrorsTheProcessor) {
  Rig rig;
  rig.sim.SetImage(PatternImage(3));
  // The slot notice starts a read of its own, so the wait for completion 1 belongs to that read,
  // and the test's own read counts as completion 2.
  rig.sim.PressSlot(2, false);  // current slot 2 (the notice starts a read of its own)
  ASSERT_TRUE(rig.sync.WaitCompleted(1, kWait));
  rig.sim.SetImage(PatternImage(3));
  // Commands up to this point belong to the notice's read; only the ones after it are compared.
  const size_t before = rig.sim.CommandLog().size();
  // These are set so the read can be seen to reset them: parametersChanged goes false and the
  // status goes back to the default StatusBlock.
  rig.ctx.parametersChanged = true;
  rig.ctx.status.Set(StatusBlock{9});

  rig.sync.StartFullRead();
  ASSERT_TRUE(rig.sync.WaitCompleted(2, kWait));
  const auto log = Log(rig.sim);
  EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(before), log.end()),
            FullReadCommands());
  EXPECT_EQ(rig.ctx.model.Image(), rig.sim.Image());
  EXPECT_EQ(rig.ctx.model.ModelInt({1, 14}), DecodeHundredths(rig.sim.WireWord({1, 14})));
  EXPECT_EQ(rig.ctx.currentMode, 2);
  EXPECT_EQ(rig.ctx.identity.Get().modelName, "QM482");
  EXPECT_EQ(rig.ctx.machineSettings.Get().processor, rig.sim.MachineSettings());
  EXPECT_FALSE(rig.ctx.parametersChanged);
  EXPECT_TRUE(rig.ctx.queueMode);
  EXPECT_TRUE(rig.ctx.linkIdle);
  EXPECT_EQ(rig.ctx.status.Get(), StatusBlock{});
  // Two reads, each ending with wParam 0; the debug line below is likewise expected once per read.
  EXPECT_EQ(rig.Ended(), (std::vector<uintptr_t>{0, 0}));
  const auto lines = rig.debug.Get();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "End thread: Delay Read SynchronizeData\n"), 2);
}

// With command version 17 the identity queries run twice, no block read follows, and TransferEnded
// is still posted once.
TEST(Sync, WrongCommandVersionAsksTwiceThenStopsButStillEnds) {
  dspsim::SimIdentity id;
  id.version = 17;
  Rig rig(id);
  rig.sync.StartFullRead();
  ASSERT_TRUE(rig.sync.WaitCompleted(1, kWait));
  auto expect = IdentityQueries();
  for (const auto& c : IdentityQueries()) expect.push_back(c);
  EXPECT_EQ(Log(rig.sim), expect);
  EXPECT_EQ(rig.ctx.identity.Get().commandVersion, 17);
  EXPECT_EQ(rig.Ended(), std::vector<uintptr_t>{0});
  EXPECT_FALSE(rig.ctx.queueMode);  // left off until a sequence ends normally
  EXPECT_TRUE(rig.ctx.linkIdle);
}

TEST(Sync, FullWriteSendsEveryBlockThenTheEndMark) {
  Rig rig;
  const DeviceImage image = PatternImage(11);
  rig.ctx.model.SetImage(image);
  rig.ctx.parametersChanged = true;
  rig.sync.StartFullWrite();
  ASSERT_TRUE(rig.sync.WaitCompleted(1, kWait));
  const auto log = rig.sim.CommandLog();
  // 63 block writes (31) plus the end mark (32).
  ASSERT_EQ(log.size(), 64u);
  for (int i = 0; i < 63; ++i) {
    ASSERT_EQ(log[i][0], 0x31);
    // Bytes 1 and 2 carry the big-endian offset, 56 × i.
    EXPECT_EQ(ReadBe16(&log[i][1]), 56 * i);
    EXPECT_EQ(log[i].size(), 4u + (i == 62 ? 46 : 56));
  }
  EXPECT_EQ(HexBytes(std::span(log[62]).first(4)), "31 0D 90 2E");
  EXPECT_EQ(HexBytes(log[63]), "32");
  EXPECT_EQ(rig.sim.Image(), image);
  EXPECT_EQ(rig.Ended(), std::vector<uintptr_t>{1});
  EXPECT_FALSE(rig.ctx.parametersChanged);
  EXPECT_TRUE(rig.ctx.queueMode);
  EXPECT_TRUE(rig.ctx.linkIdle);
  const auto lines = rig.debug.Get();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "End thread: SynchronizeWriteThreadProc\n"),
            lines.end());
}

// LoadMode sends 05 01, and the processor's announcement that follows starts a full read. WaitIdle
// makes sure nothing more is queued before the log is compared.
TEST(Sync, LoadModeLetsTheProcessorsAnnouncementStartAFullRead) {
  Rig rig;
  ASSERT_TRUE(LoadMode(rig.ctx, 1));
  EXPECT_EQ(rig.ctx.currentMode, 1);
  ASSERT_TRUE(rig.sync.WaitCompleted(1, kWait));
  ASSERT_TRUE(rig.sync.WaitIdle(kWait));
  auto expect = FullReadCommands();
  expect.insert(expect.begin(), "05 01");
  EXPECT_EQ(Log(rig.sim), expect);
  EXPECT_EQ(rig.ctx.currentMode, 1);
  EXPECT_EQ(rig.ctx.model.Image(), rig.sim.SlotImage(1));
  EXPECT_EQ(rig.ctx.model.ModelInt({1, 14}), 55);  // slot 1's own master volume
  EXPECT_TRUE(rig.ctx.linkIdle);
  const auto lines = rig.debug.Get();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Start thread:SynchronizeData\n"), lines.end());
}

TEST(Sync, LinkLostMidReadStillEndsAndLeavesQueueModeOff) {
  // 2 and 4 cut the link inside the identity queries and 20 cuts it among the blocks. 69 lets 92
  // through but not 62, since 92 is command 69 of 70.
  for (int closeAfter : {2, 4, 20, 69}) {
    Rig rig({}, closeAfter);
    rig.sync.StartFullRead();
    ASSERT_TRUE(rig.sync.WaitCompleted(1, kWait)) << closeAfter;
    EXPECT_EQ(rig.sim.CommandLog().size(), static_cast<size_t>(closeAfter)) << closeAfter;
    EXPECT_EQ(rig.Ended(), std::vector<uintptr_t>{0}) << closeAfter;
    EXPECT_FALSE(rig.ctx.queueMode) << closeAfter;
    EXPECT_TRUE(rig.ctx.linkIdle) << closeAfter;
  }
}

TEST(Sync, LinkLostMidWriteSendsNoMoreBlocksAndStillEnds) {
  // Only ten block writes reach the simulator before the link goes.
  Rig rig({}, 10);
  rig.sync.StartFullWrite();
  ASSERT_TRUE(rig.sync.WaitCompleted(1, kWait));
  EXPECT_EQ(rig.sim.CommandLog().size(), 10u);
  EXPECT_EQ(rig.Ended(), std::vector<uintptr_t>{1});
  EXPECT_TRUE(rig.ctx.queueMode);  // a full write always restores it
}

TEST(Sync, AnnouncementsDuringAReadQueueOneMoreReadBehindIt) {
  Rig rig;
  // The read waits for the answer to its mode query (withheld) until every announcement is in,
  // however slowly this thread gets to them.
  dspsim::SimFaults silent;
  // The four identity queries are answered and the reply to 07 is withheld. With a one-hour
  // replyWait the read waits for replyEvent, so all five hook calls land while the read is still
  // running.
  silent.silentAfter = 4;
  rig.sim.SetFaults(silent);
  rig.ctx.timing.replyWait = std::chrono::hours(1);
  rig.sync.StartFullRead();
  // Five commands logged means 07 is out and the read is now waiting.
  ASSERT_TRUE(test::WaitUntil([&] { return rig.sim.CommandLog().size() == 5; }));  // 07 is out
  for (int n = 0; n < 5; ++n) rig.ctx.RunDelayedFullReadHook();  // replies 05/06 arriving
  rig.sim.SetFaults({});
  rig.ctx.replyEvent.Set();  // the withheld reply, late
  ASSERT_TRUE(rig.sync.WaitIdle(kWait));
  // Five announcements during one read add exactly one read behind it, not five.
  EXPECT_EQ(rig.sync.Completed(), 2u);
  // The two reads ran one after the other, never interleaved.
  auto expect = FullReadCommands();
  const auto second = FullReadCommands();
  expect.insert(expect.end(), second.begin(), second.end());
  EXPECT_EQ(Log(rig.sim), expect);
}

// The write hangs after its first reply while a read is already queued behind it. The announcement
// hook then adds nothing, so Ended shows exactly the write (1) and then the read (0).
TEST(Sync, AnnouncementWhileAReadWaitsItsTurnAddsNothing) {
  Rig rig;
  dspsim::SimFaults silent;
  silent.silentAfter = 1;
  rig.sim.SetFaults(silent);
  rig.ctx.timing.replyWait = std::chrono::hours(1);
  rig.sync.StartFullWrite();
  ASSERT_TRUE(
      test::WaitUntil([&] { return rig.sim.CommandLog().size() >= 2; }));  // the write hangs
  rig.sync.StartFullRead();
  rig.ctx.RunDelayedFullReadHook();
  rig.sim.SetFaults({});
  rig.ctx.replyEvent.Set();  // the withheld reply, late
  ASSERT_TRUE(rig.sync.WaitIdle(kWait));
  EXPECT_EQ(rig.Ended(), (std::vector<uintptr_t>{1, 0}));
}

// A read and a write asked for back to back run in order: the 70 read commands, then the 64 write
// commands.
TEST(Sync, WriteAskedForDuringAReadRunsAfterIt) {
  Rig rig;
  rig.sync.StartFullRead();
  rig.sync.StartFullWrite();
  ASSERT_TRUE(rig.sync.WaitIdle(kWait));
  const auto log = Log(rig.sim);
  ASSERT_EQ(log.size(), FullReadCommands().size() + 64);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 70), FullReadCommands());
  EXPECT_EQ(rig.Ended(), (std::vector<uintptr_t>{0, 1}));
}

// A read hangs on a withheld reply with a write queued behind it. Shutdown must end both and leave
// the runner idle, and a later start must stay ignored.
TEST(Sync, ShutdownEndsAWaitingSequenceAndJoinsEveryThread) {
  dspsim::SimFaults silent;
  silent.silentAfter = 1;
  Rig rig;
  rig.sim.SetFaults(silent);
  rig.ctx.timing.replyWait = std::chrono::hours(1);  // without shutdown this read would hang
  rig.sync.StartFullRead();
  rig.sync.StartFullWrite();
  ASSERT_TRUE(test::WaitUntil([&] { return rig.sim.CommandLog().size() >= 2; }));
  rig.sync.Shutdown();
  EXPECT_TRUE(rig.sync.Idle());
  rig.sync.StartFullRead();  // ignored after shutdown
  EXPECT_TRUE(rig.sync.Idle());
}

TEST(Sync, PresetFileNamedForASlotIsWrittenThenStoredThere) {
  const test::ScratchDir dir("sync");
  ASSERT_TRUE(dir.Ok());
  const std::string path = (dir / "M3 evening.mode").string();
  {
    Rig source;
    source.sim.SetImage(PatternImage(21));
    source.sync.StartFullRead();
    ASSERT_TRUE(source.sync.WaitCompleted(1, kWait));
    ASSERT_TRUE(WriteModeFile(source.ctx, path).Ok());
  }
  Rig rig;
  rig.sync.StartFullRead();
  ASSERT_TRUE(rig.sync.WaitCompleted(1, kWait));
  // Loading the file writes the image, and that write counts as completion 2. FinishPendingStore
  // then sends 03 02 and 04 02, and the simulator reports slot 2 current with the file's image.
  ASSERT_EQ(LoadModeFile(rig.ctx, rig.sync, path).outcome, ModeFileCommand::Done);
  ASSERT_TRUE(rig.sync.WaitCompleted(2, kWait));
  EXPECT_TRUE(FinishPendingStore(rig.ctx));
  EXPECT_EQ(rig.sim.CurrentSlot(), 2);
  EXPECT_EQ(rig.sim.SlotImage(2), PatternImage(21));
  EXPECT_EQ(rig.ctx.currentMode, 2);
  const auto log = Log(rig.sim);
  EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
            (std::vector<std::string>{"03 02", "04 02"}));
}

}  // namespace
}  // namespace dsp
