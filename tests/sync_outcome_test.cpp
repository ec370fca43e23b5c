// What the whole-image sequences report and leave behind when the processor or the link lets
// them down: lost replies, refusals, a link lost or replaced in the middle of a sequence.
#include <gtest/gtest.h>

#include <condition_variable>

#include "protocol/model_format.h"
#include "protocol/param_table.h"
#include "protocol/sync.h"
#include "sim_link.h"
#include "test_support.h"

namespace dsp {
namespace {

using namespace std::chrono_literals;
constexpr auto kWait = 20s;  // only reached when something is broken

// An image in which every byte differs from the built-in defaults, so any of its bytes that
// reaches the console's image or model shows.
DeviceImage ForeignImage() {
  DeviceImage image = DefaultImage();
  for (auto& b : image) b ^= 0xA5;
  return image;
}

// Every parameter as the model holds it, as text.
std::vector<std::string> ModelCells(const DspContext& ctx) {
  std::vector<std::string> cells;
  for (const ParamRow* row : ParameterTable())
    cells.push_back(FormatModelValue(ctx.model, *row).text);
  return cells;
}

uint64_t Bits(std::initializer_list<int> blocks) {
  uint64_t bits = 0;
  for (int b : blocks) bits |= uint64_t{1} << b;
  return bits;
}

struct Rig {
  explicit Rig(int closeAfter = 0) : ctx(LinkTiming{}.Scaled(0.1)) {
    ctx.SetEvents(&events);
    sim.SetImage(ForeignImage());
    link = std::make_shared<test::SimLink>(ctx, sim, LinkKind::Usb, closeAfter);
    ctx.SetTransport(link);
  }
  ~Rig() {
    sync.Shutdown();
    ctx.SetTransport(nullptr);
  }
  FullReadResult Read() {
    const uint64_t n = sync.Completed() + 1;
    sync.StartFullRead();
    EXPECT_TRUE(sync.WaitCompleted(n, kWait));
    return sync.LastRead();
  }
  FullWriteResult Write() {
    const uint64_t n = sync.Completed() + 1;
    sync.StartFullWrite();
    EXPECT_TRUE(sync.WaitCompleted(n, kWait));
    return sync.LastWrite();
  }

  test::RecordingEvents events;
  DspContext ctx;
  dspsim::SimProcessor sim;
  std::shared_ptr<test::SimLink> link;
  SyncRunner sync{ctx};
};

TEST(SyncOutcome, LostBlockRepliesAreCountedAndTheConsoleKeepsItsSetting) {
  struct Case {
    const char* name;
    uint64_t dropped;
    int missing;
  };
  const Case cases[] = {
      {"first block", Bits({0}), 1},
      {"one in the middle", Bits({31}), 1},
      {"the short last block", Bits({62}), 1},
      {"three", Bits({0, 30, 62}), 3},
  };
  for (const Case& c : cases) {
    Rig rig;
    const auto cellsBefore = ModelCells(rig.ctx);
    dspsim::SimFaults faults;
    faults.dropBlocks = c.dropped;
    rig.sim.SetFaults(faults);
    const FullReadResult r = rig.Read();
    EXPECT_FALSE(r.Complete()) << c.name;
    EXPECT_TRUE(r.ranToEnd) << c.name;  // a lost reply does not stop the read
    EXPECT_EQ(r.missingBlocks, c.missing) << c.name;
    EXPECT_EQ(Describe(r), std::to_string(c.missing) + " of 63 image blocks did not arrive")
        << c.name;
    // Neither the blocks that did arrive nor the defaults pass for the processor's setting.
    EXPECT_EQ(rig.ctx.model.Image(), DefaultImage()) << c.name;
    EXPECT_EQ(ModelCells(rig.ctx), cellsBefore) << c.name;

    // The next read that gets everything shows the processor's setting.
    rig.sim.SetFaults({});
    EXPECT_TRUE(rig.Read().Complete()) << c.name;
    EXPECT_EQ(rig.ctx.model.Image(), ForeignImage()) << c.name;
  }
}

TEST(SyncOutcome, LinkLostDuringAReadLeavesImageAndModelAsBeforeTheRead) {
  // 5 identity and mode queries, 63 block reads, then 92: the link goes after the first block,
  // in the middle, after the last block (every block in, the machine-settings query lost) and
  // with the last step.
  for (int closeAfter : {6, 40, 68, 69}) {
    Rig rig(closeAfter);
    const DeviceImage imageBefore = rig.ctx.model.Image();
    const auto cellsBefore = ModelCells(rig.ctx);
    const FullReadResult r = rig.Read();
    EXPECT_FALSE(r.Complete()) << closeAfter;
    EXPECT_FALSE(r.ranToEnd) << closeAfter;
    EXPECT_EQ(rig.ctx.model.Image(), imageBefore) << closeAfter;
    EXPECT_EQ(ModelCells(rig.ctx), cellsBefore) << closeAfter;
    EXPECT_TRUE(rig.ctx.linkIdle) << closeAfter;
  }
}

TEST(SyncOutcome, LinkIdleIsOffForEveryCommandOfEverySequence) {
  Rig rig;
  // The simulator sees each command as it arrives; the flag is read at that moment.
  std::mutex mutex;
  std::vector<std::string> idleAt;
  rig.sim.SetLogSink([&](const std::string& line) {
    if (!rig.ctx.linkIdle) return;
    std::lock_guard lock(mutex);
    idleAt.push_back(line);
  });
  EXPECT_TRUE(rig.Read().Complete());
  EXPECT_TRUE(rig.Write().Complete());
  EXPECT_TRUE(rig.Read().Complete());
  rig.sim.SetLogSink({});
  EXPECT_EQ(rig.sim.CountOf(0x30), 126u);
  EXPECT_EQ(rig.sim.CountOf(0x0E), 0u);
  std::lock_guard lock(mutex);
  EXPECT_EQ(idleAt, std::vector<std::string>{});
  EXPECT_TRUE(rig.ctx.linkIdle);
}

TEST(SyncOutcome, WriteReportsRefusedAndUnacknowledgedBlocks) {
  struct Case {
    const char* name;
    dspsim::SimFaults faults;
    int sent, acknowledged, refused;
    bool endAcknowledged;
    const char* text;
  };
  dspsim::SimFaults refusing;
  refusing.errorReply = 0x21;
  dspsim::SimFaults someLost;
  someLost.dropEvery = 16;
  dspsim::SimFaults silent;
  silent.silentAfter = 62;
  const Case cases[] = {
      {"all acknowledged", {}, 63, 63, 0, true, ""},
      {"every write refused", refusing, 63, 0, 63, true,
       "the processor refused 63 of 63 image blocks (error 0x21 on command 31 00)"},
      // Commands 16, 32 and 48 (blocks) and 64 (the end mark) go unanswered.
      {"some replies lost", someLost, 63, 60, 0, false,
       "3 of 63 image blocks were not acknowledged"},
      {"silent after 62", silent, 63, 62, 0, false, "1 of 63 image blocks were not acknowledged"},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.sim.SetFaults(c.faults);
    const FullWriteResult r = rig.Write();
    EXPECT_EQ(r.sent, c.sent) << c.name;
    EXPECT_EQ(r.acknowledged, c.acknowledged) << c.name;
    EXPECT_EQ(r.refused, c.refused) << c.name;
    EXPECT_EQ(r.endAcknowledged, c.endAcknowledged) << c.name;
    EXPECT_EQ(r.Complete(), std::string(c.text).empty()) << c.name;
    EXPECT_EQ(Describe(r), c.text) << c.name;
  }
}

// Holds the first image-block read on its way to the processor until the test lets it go.
struct Gate {
  void Hold() {
    std::unique_lock lock(mutex);
    if (reached) return;
    reached = true;
    cv.notify_all();
    cv.wait_for(lock, kWait, [&] { return released; });
  }
  bool WaitReached() {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, kWait, [&] { return reached; });
  }
  void Release() {
    std::lock_guard lock(mutex);
    released = true;
    cv.notify_all();
  }
  std::mutex mutex;
  std::condition_variable cv;
  bool reached = false, released = false;
};

TEST(SyncOutcome, ASequenceOfALinkThatWasReplacedSendsNothingOnTheNewOne) {
  // Reconnecting, or switching between USB and network, while a read is in the middle of its
  // blocks: the new processor gets exactly the new link's read, nothing of the old one.
  for (const auto& kinds :
       {std::pair{LinkKind::Usb, LinkKind::Network}, std::pair{LinkKind::Network, LinkKind::Usb},
        std::pair{LinkKind::Network, LinkKind::Network}}) {
    test::RecordingEvents events;
    DspContext ctx(LinkTiming{}.Scaled(0.1));
    ctx.SetEvents(&events);
    dspsim::SimProcessor oldSim, newSim;
    newSim.SetImage(ForeignImage());
    Gate gate;
    ctx.linkKind = kinds.first;
    auto oldLink = std::make_shared<test::SimLink>(ctx, oldSim, kinds.first);
    oldLink->SetWriteHook([&](std::span<const uint8_t> command) {
      if (command.size() >= 4 && command[0] == 0x30 && command[2] == 56) gate.Hold();  // block 1
    });
    ctx.SetTransport(oldLink);
    SyncRunner sync(ctx);
    sync.StartFullRead();
    ASSERT_TRUE(gate.WaitReached());
    // The old link closes (its reader gone, nothing more of it reaches the console) and the new
    // one opens before the old read has sent its next block.
    oldLink->Close();
    ctx.linkKind = kinds.second;
    auto newLink = std::make_shared<test::SimLink>(ctx, newSim, kinds.second);
    ctx.SetTransport(newLink);
    sync.StartFullRead();
    gate.Release();
    ASSERT_TRUE(sync.WaitCompleted(2, kWait));
    std::vector<std::string> log;
    for (const auto& p : newSim.CommandLog()) log.push_back(HexBytes(p).substr(0, 2));
    EXPECT_EQ(log.size(), 70u);  // one whole read: 80 7F 81 7E 07, 63 blocks, 92 62
    EXPECT_EQ(newSim.CountOf(0x30), 63u);
    EXPECT_TRUE(sync.LastRead().Complete());
    EXPECT_EQ(ctx.model.Image(), ForeignImage());
    sync.Shutdown();
    ctx.SetTransport(nullptr);
  }
}

}  // namespace
}  // namespace dsp
