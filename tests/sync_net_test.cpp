// The whole-image sequences over the real TCP link to the simulator on a loopback port.
#include <gtest/gtest.h>

#include "link/net_transport.h"
#include "presets/mode_ops.h"
#include "protocol/sync.h"
#include "sim/net_server.h"
#include "sim/processor.h"
#include "test_support.h"

namespace dsp {
namespace {

using namespace std::chrono_literals;
constexpr auto kWait = 20s;  // only reached when something is broken

struct NetRig {
  // The server is handed the simulator it fronts, so sim must be declared before server.
  NetRig() : ctx(LinkTiming{}.Scaled(0.1)), server(sim, {.heartbeat = 20ms, .echoTimeout = 2s}) {
    ctx.SetEvents(&events);
    EXPECT_EQ(server.Start(), 0);
    // NetConnect is given the port that Start chose, and it is expected to return 1.
    EXPECT_EQ(NetConnect(ctx, {"127.0.0.1", server.Port()}), 1);
  }
  // The runner is stopped first so that no sequence is using the link while it is disconnected,
  // detached and the server stopped.
  ~NetRig() {
    sync.Shutdown();
    NetDisconnect(ctx, false);
    ctx.SetTransport(nullptr);
    server.Stop();
  }
  // The wParam of each TransferEnded notice, in order. In these tests 0 follows a read and 1 a
  // write, as the read, write and mode load below show with {0, 1, 0}.
  std::vector<uintptr_t> Ended() const {
    std::vector<uintptr_t> w;
    for (const auto& c : events.Calls())
      if (c.message == ConsoleMessage::TransferEnded) w.push_back(c.wParam);
    return w;
  }
  size_t Count(uint8_t code) const { return sim.CountOf(code); }

  dspsim::SimProcessor sim;
  test::RecordingEvents events;  // outlives the context, whose end joins the link's threads
  DspContext ctx;
  dspsim::SimNetServer server;
  SyncRunner sync{ctx};
};

// Every fifth byte becomes n × 13 + seed, cut to 8 bits; for example n = 5 with seed 1 gives 66.
// The rest stay at the defaults.
DeviceImage Pattern(uint8_t seed) {
  DeviceImage image = DefaultImage();
  for (size_t n = 0; n < image.size(); n += 5) image[n] = static_cast<uint8_t>(n * 13 + seed);
  return image;
}

TEST(SyncOverTcp, ReadWriteAndLoadModeMoveTheWholeSetting) {
  NetRig rig;
  rig.sim.SetImage(Pattern(1));
  rig.sync.StartFullRead();
  ASSERT_TRUE(rig.sync.WaitCompleted(1, kWait));
  EXPECT_EQ(rig.ctx.model.Image(), Pattern(1));
  // A full read fetches the image in 63 block reads (0x30).
  EXPECT_EQ(rig.Count(0x30), 63u);
  EXPECT_TRUE(rig.ctx.queueMode);

  rig.ctx.model.SetImage(Pattern(2));
  rig.sync.StartFullWrite();
  ASSERT_TRUE(rig.sync.WaitCompleted(2, kWait));
  EXPECT_EQ(rig.sim.Image(), Pattern(2));
  EXPECT_EQ(rig.Count(0x31), 63u);
  EXPECT_EQ(rig.Count(0x32), 1u);

  // Through the send queue: 05 01, the processor's 05, the full read it starts.
  ASSERT_TRUE(LoadMode(rig.ctx, 1));
  ASSERT_TRUE(rig.sync.WaitCompleted(3, kWait));
  EXPECT_EQ(rig.ctx.currentMode, 1);
  EXPECT_EQ(rig.ctx.model.Image(), rig.sim.SlotImage(1));
  // 126 = 2 × 63: the explicit read plus the read that the mode load started.
  EXPECT_EQ(rig.Count(0x30), 126u);
  EXPECT_EQ(rig.Ended(), (std::vector<uintptr_t>{0, 1, 0}));
  EXPECT_TRUE(rig.ctx.linkIdle);
}

TEST(SyncOverTcp, ProcessorGoneMidReadStillEndsWithQueueModeOff) {
  NetRig rig;
  dspsim::SimFaults faults;
  // The simulator drops the connection after 30 commands, so fewer than 63 blocks arrive and the
  // 0x92 query is never sent.
  faults.closeAfter = 30;
  rig.sim.SetFaults(faults);
  rig.sync.StartFullRead();
  ASSERT_TRUE(rig.sync.WaitCompleted(1, kWait));
  EXPECT_EQ(rig.Ended(), std::vector<uintptr_t>{0});
  EXPECT_FALSE(rig.ctx.queueMode);
  EXPECT_TRUE(rig.ctx.linkIdle);
  EXPECT_LT(rig.Count(0x30), 63u);
  EXPECT_EQ(rig.Count(0x92), 0u);
}

}  // namespace
}  // namespace dsp
