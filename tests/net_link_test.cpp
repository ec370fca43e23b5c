// The network link against the in-process simulator on a loopback port.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <future>
#include <thread>

#include "link/net_transport.h"
#include "protocol/dispatcher.h"
#include "protocol/learning.h"
#include "protocol/write_path.h"
#include "silent_listener.h"
#include "sim/net_server.h"
#include "sim/processor.h"
#include "test_support.h"

namespace dsp {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// Polls a condition that another thread makes true; gives up after a generous bound so a broken
// build fails instead of hanging.
template <typename F>
bool Eventually(F&& condition, std::chrono::milliseconds bound = 10s) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class Events final : public ConsoleEvents {
 public:
  void Post(ConsoleMessage m, uintptr_t w) override {
    Add(m, w);
    if (onPost) onPost(m);
  }
  void Send(ConsoleMessage m, uintptr_t w) override { Add(m, w); }
  std::function<void(ConsoleMessage)> onPost;  // runs on the posting thread
  int Count(ConsoleMessage m) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count_if(calls_.begin(), calls_.end(), [m](const auto& c) { return c.first == m; }));
  }
  uintptr_t Last(ConsoleMessage m) const {
    std::lock_guard lock(mutex_);
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
      if (it->first == m) return it->second;
    return ~uintptr_t{0};
  }
  size_t Size() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
  }

 private:
  void Add(ConsoleMessage m, uintptr_t w) {
    std::lock_guard lock(mutex_);
    calls_.emplace_back(m, w);
  }
  mutable std::mutex mutex_;  // guards calls_
  std::vector<std::pair<ConsoleMessage, uintptr_t>> calls_;
};

Bytes Text(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

class NetLinkTest : public ::testing::Test {
 protected:
  // Heartbeats well inside the scaled silence time keep the link up between polls.
  NetLinkTest()
      : ctx(LinkTiming{}.Scaled(0.1)), server(sim, {.heartbeat = 20ms, .echoTimeout = 2s}) {
    ctx.SetEvents(&events);
    debug.Attach(ctx);
    sim.SetLearnDelay(5ms);
  }
  ~NetLinkTest() override {
    NetDisconnect(ctx, false);
    ctx.SetTransport(nullptr);
    server.Stop();
  }
  void Connect() {
    ASSERT_EQ(server.Start(), 0);
    ASSERT_EQ(NetConnect(ctx, {"127.0.0.1", server.Port()}), 1);
    ASSERT_TRUE(Eventually([&] { return server.HasClient(); }));
  }
  std::shared_ptr<NetTransport> Link() {
    return std::dynamic_pointer_cast<NetTransport>(ctx.Transport());
  }
  bool Logged(const std::string& line) {
    const auto lines = debug.Get();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  dspsim::SimProcessor sim;
  Events events;  // outlives the context, whose end joins the link's threads
  DspContext ctx;
  test::DebugLines debug;
  dspsim::SimNetServer server;
};

TEST_F(NetLinkTest, QueriesAndWritesRoundTrip) {
  Connect();
  EXPECT_EQ(ctx.linkKind, LinkKind::Network);
  EXPECT_TRUE(ctx.LinkOpen());
  for (int c : {0x80, 0x7F, 0x81, 0x7E, 0x07}) SendCommand(ctx, {c});
  SetParameter(ctx, 1, 14, 42);
  ASSERT_TRUE(Eventually([&] { return ctx.parametersChanged.load(); }));
  EXPECT_EQ(ctx.identity.Get().modelName, "QM482");
  EXPECT_EQ(ctx.identity.Get().commandVersion, 20);
  EXPECT_EQ(sim.WireWord({1, 14}), EncodeHundredths(42));
  // The synchronous path (queue off) frames and sends at once.
  ctx.queueMode = false;
  SendCommand(ctx, {0x92});
  ASSERT_TRUE(
      Eventually([&] { return ctx.machineSettings.Get().processor == sim.MachineSettings(); }));
  EXPECT_TRUE(Eventually([&] { return server.EchoesReceived() > 0; })) << "heartbeats are echoed";
}

TEST_F(NetLinkTest, HandMadeChunksOverTheSocket) {
  Connect();
  const Bytes mode2 = FramePacket(Bytes{0x01, 0x07, 0x02});
  const Bytes mode3 = FramePacket(Bytes{0x01, 0x07, 0x03});
  server.SetHeartbeatEnabled(false);
  const uint64_t echoes = server.EchoesReceived();

  Bytes hbAndFrame = Text("$HB$");
  hbAndFrame.insert(hbAndFrame.end(), mode2.begin(), mode2.end());
  ASSERT_TRUE(server.SendRaw(hbAndFrame));
  ASSERT_TRUE(Eventually([&] { return ctx.currentMode == 2 && server.EchoesReceived() > echoes; }));

  ASSERT_TRUE(server.SendRaw(Text("ISCONNECTED")));
  ASSERT_TRUE(Eventually([&] { return events.Count(ConsoleMessage::HostBusy) == 1; }));
  EXPECT_TRUE(ctx.LinkOpen()) << "the link stays open";

  // A split frame, then a bad check byte followed by a good frame.
  ASSERT_TRUE(server.SendRaw(Bytes(mode3.begin(), mode3.begin() + 2)));
  ASSERT_TRUE(server.SendRaw(Bytes(mode3.begin() + 2, mode3.end())));
  ASSERT_TRUE(Eventually([&] { return ctx.currentMode == 3; }));
  Bytes badThenGood(mode3.begin(), mode3.end() - 1);
  badThenGood.push_back(static_cast<uint8_t>(mode3.back() ^ 0xFF));
  badThenGood.insert(badThenGood.end(), mode2.begin(), mode2.end());
  ASSERT_TRUE(server.SendRaw(badThenGood));
  ASSERT_TRUE(Eventually([&] { return ctx.currentMode == 2; }));
  EXPECT_TRUE(Logged("ProcessRxBuf Checksum error\n "));
  EXPECT_TRUE(ctx.LinkOpen());
}

TEST_F(NetLinkTest, SilenceClosesTheLinkAndPostsOnce) {
  Connect();
  server.SetHeartbeatEnabled(false);
  ASSERT_TRUE(Eventually([&] { return events.Count(ConsoleMessage::ProcessorSilent) == 1; }));
  EXPECT_FALSE(ctx.LinkOpen());
  EXPECT_EQ(Link()->MissCount(), 0);
  EXPECT_EQ(ctx.status.Get(), StatusBlock{});
  for (const char* line : {"End thread: RecvThreadProc \n", "End thread: NetWriteThreadProc \n"})
    EXPECT_TRUE(Logged(line)) << line;
  EXPECT_TRUE(Eventually([&] { return Logged("End thread: NetTimeoutThreadProc \n"); }));
  EXPECT_EQ(events.Count(ConsoleMessage::ProcessorSilent), 1);
}

TEST_F(NetLinkTest, WriteStormArrivesAsTheLastValue) {
  Connect();
  for (int v = 0; v < 1000; ++v) SetParameter(ctx, 1, 14, v % 101);
  SetParameter(ctx, 1, 14, 77);
  ASSERT_TRUE(Eventually([&] {
    return sim.WireWord({1, 14}) == EncodeHundredths(77) && ctx.sendQueue.Size() == 0;
  }));
  EXPECT_LT(sim.CountOf(0x09), 1001u) << "queued writes of one key coalesce";
}

TEST_F(NetLinkTest, ProcessorRepliesAndNoticesReachTheConsole) {
  Connect();
  int reads = 0;
  std::mutex m;
  ctx.SetDelayedFullReadHook([&] {
    std::lock_guard lock(m);
    ++reads;
  });
  SendCommand(ctx, {0x60, 3});  // learn key 3
  ASSERT_TRUE(Eventually([&] { return events.Count(ConsoleMessage::LearnedKey) == 1; }));
  EXPECT_EQ(events.Last(ConsoleMessage::LearnedKey), dspsim::SimKeyCode(3));
  sim.PressSlot(2, false);
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard lock(m);
    return reads == 1;
  }));
  sim.EmitZWave(Bytes{0x01, 0x03, 0x00});
  ASSERT_TRUE(Eventually([&] { return !sim.ZWaveLog().empty(); }));
  EXPECT_EQ(HexBytes(sim.ZWaveLog().back()), "06");
}

TEST_F(NetLinkTest, DisconnectWithAndWithoutNotice) {
  for (bool notify : {false, true}) {
    dspsim::SimProcessor local;
    dspsim::SimNetServer localServer(local, {.heartbeat = 20ms});
    ASSERT_EQ(localServer.Start(), 0);
    ASSERT_EQ(NetConnect(ctx, {"127.0.0.1", localServer.Port()}), 1);
    SendCommand(ctx, {0x07});
    ASSERT_TRUE(Eventually([&] { return local.CountOf(0x07) == 1; }));
    NetDisconnect(ctx, notify);
    EXPECT_FALSE(ctx.LinkOpen());
    EXPECT_TRUE(Eventually([&] { return !localServer.HasClient(); }));
    EXPECT_EQ(local.GoodbyeReceived(), notify);
    EXPECT_EQ(events.Size(), 0u) << "a closing the console asked for posts nothing";
  }
}

TEST_F(NetLinkTest, PeerCloseTearsDownWithoutMessage) {
  Connect();
  ctx.linkIdle = true;
  SetParameter(ctx, 1, 14, 10);  // queued while the peer goes away: discarded
  server.DropClient();
  ASSERT_TRUE(Eventually([&] { return !ctx.LinkOpen(); }));
  EXPECT_TRUE(Eventually([&] { return Logged("End thread: RecvThreadProc \n"); }));
  EXPECT_TRUE(Logged("NetRecv Error \n"));
  EXPECT_FALSE(ctx.linkIdle);
  EXPECT_EQ(ctx.sendQueue.Size(), 0u);
  EXPECT_EQ(events.Size(), 0u);
}

TEST_F(NetLinkTest, SecondConsoleIsToldTheHostIsBusy) {
  Connect();
  // The listener outlives the context: a link thread may still be ending its close (and telling
  // the listener) after LinkOpen() turned false; the context's end joins it.
  Events otherEvents;
  DspContext other(LinkTiming{}.Scaled(0.1));
  other.SetEvents(&otherEvents);
  ASSERT_EQ(NetConnect(other, {"127.0.0.1", server.Port()}), 1);
  ASSERT_TRUE(Eventually([&] { return otherEvents.Count(ConsoleMessage::HostBusy) == 1; }));
  EXPECT_TRUE(Eventually([&] { return !other.LinkOpen(); })) << "the processor sends it away";
  NetDisconnect(other, false);
  EXPECT_TRUE(ctx.LinkOpen());
}

TEST_F(NetLinkTest, FailedConnectReturnsTheSystemError) {
  ASSERT_EQ(server.Start(), 0);
  const uint16_t port = server.Port();
  server.Stop();
  EXPECT_EQ(NetConnect(ctx, {"127.0.0.1", port}), ECONNREFUSED);
  EXPECT_EQ(NetConnect(ctx, {"not an address", port}), EINVAL);
  EXPECT_FALSE(ctx.LinkOpen());
}

TEST_F(NetLinkTest, FaultySimulator) {
  sim.SetFaults({.corruptEvery = 2});
  Connect();
  for (int c : {0x07, 0x80, 0x81, 0x7E}) SendCommand(ctx, {c});
  ASSERT_TRUE(Eventually([&] { return sim.ReceivedCount() == 4; }));
  EXPECT_TRUE(Eventually([&] { return Logged("ProcessRxBuf Checksum error\n "); }));
  EXPECT_TRUE(ctx.LinkOpen());

  sim.SetFaults({.closeAfter = static_cast<int>(sim.ReceivedCount()) + 1});
  SendCommand(ctx, {0x07});
  EXPECT_TRUE(Eventually([&] { return !ctx.LinkOpen(); }));
}

// With a poll far longer than any bounded wait below, only a push can wake the idle writer.
TEST_F(NetLinkTest, AQueuedValueWakesTheIdleWriter) {
  ctx.timing.poll = 1h;
  Connect();
  for (int v : {50, 51}) {
    SetParameter(ctx, 1, 14, v);
    EXPECT_TRUE(Eventually([&] { return sim.WireWord({1, 14}) == EncodeHundredths(v); })) << v;
  }
}

TEST_F(NetLinkTest, ConnectingWhereNothingAnswersEndsWithinItsBoundOrWhenStopped) {
  test::SilentListener silent;
  ASSERT_TRUE(silent.Ready());
  EXPECT_EQ(NetConnect(ctx, {"127.0.0.1", silent.Port()}), ETIMEDOUT);
  EXPECT_FALSE(ctx.LinkOpen());

  ctx.timing.connect = 1h;
  std::stop_source stop;
  auto attempt = std::async(std::launch::async, [&] {
    return NetConnect(ctx, {"127.0.0.1", silent.Port()}, stop.get_token());
  });
  stop.request_stop();
  ASSERT_EQ(attempt.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(attempt.get(), ECANCELED);
  EXPECT_FALSE(ctx.LinkOpen());
}

// The console switches links while a reply handler of the old one still holds it: the last
// reference goes away on the old link's receive thread, which must not be left running inside
// a destroyed link (nor detached); the next connect joins it.
TEST_F(NetLinkTest, ALinkReleasedOnItsOwnThreadIsJoinedLater) {
  Connect();
  std::promise<void> released;
  events.onPost = [&](ConsoleMessage m) {
    if (m != ConsoleMessage::HostBusy) return;
    auto held = ctx.Transport();
    ctx.SetTransport(nullptr);
    std::dynamic_pointer_cast<NetTransport>(held)->Disconnect(false);
    held.reset();
    released.set_value();
  };
  ASSERT_TRUE(server.SendRaw(Text("ISCONNECTED")));
  ASSERT_EQ(released.get_future().wait_for(10s), std::future_status::ready);
  events.onPost = nullptr;
  EXPECT_TRUE(Eventually([&] { return Logged("End thread: RecvThreadProc \n"); }));
  ASSERT_TRUE(Eventually([&] { return !server.HasClient(); }));
  ASSERT_EQ(NetConnect(ctx, {"127.0.0.1", server.Port()}), 1);
  SendCommand(ctx, {0x07});
  EXPECT_TRUE(Eventually([&] { return sim.CountOf(0x07) == 1; }));
}

// The processor answers 60 k only with the key, which may never come. Cancel's 61 must not
// wait for it (with this poll a waiting writer would sit for hours), and a key reported after
// the cancel is not taken.
TEST_F(NetLinkTest, CancelledLearningStopsAtOnceAndALateKeyIsNotKept) {
  ctx.timing.poll = 1h;
  sim.SetLearnDelay(24h);
  Connect();
  const LearnedKeyTable before = ctx.learnedKeys.Get();
  StartLearning(ctx, 7);
  ASSERT_TRUE(Eventually([&] { return sim.CountOf(0x60) == 1; }));
  SetParameter(ctx, 1, 14, 30);  // queued behind the unanswered 60: the stop goes first
  StopLearning(ctx);
  ASSERT_TRUE(Eventually([&] { return sim.CountOf(0x61) == 1; }));
  const auto log = sim.CommandLog();
  const auto first = [&](uint8_t code) {
    return std::find_if(log.begin(), log.end(),
                        [&](const auto& p) { return !p.empty() && p[0] == code; });
  };
  EXPECT_LT(first(0x61), first(0x09)) << "the stop overtakes what was queued";

  server.SendPacket(Bytes{0x60, 0x01, 0x07, 0x1C});  // the key, too late
  server.SendPacket(Bytes{0x07, 0x03});              // something to wait for behind it
  ASSERT_TRUE(Eventually([&] { return ctx.currentMode == 3; }));
  EXPECT_EQ(ctx.learnedKeys.Get(), before);
  EXPECT_EQ(events.Count(ConsoleMessage::LearnedKey), 0);

  StartLearning(ctx, 7);  // a new attempt takes its key again
  server.SendPacket(Bytes{0x60, 0x01, 0x07, 0x1C});
  ASSERT_TRUE(Eventually([&] { return events.Count(ConsoleMessage::LearnedKey) == 1; }));
  EXPECT_EQ(ctx.learnedKeys.Get()[7], 0x1C);
}

// A console that stops reading must not keep the processor from serving the next one.
TEST(SimNetServer, DropsAClientThatStopsReadingAndServesTheNext) {
  dspsim::SimProcessor sim;
  dspsim::SimNetServer server(sim, {.heartbeat = 1h, .sendTimeout = 50ms, .sendBuffer = 4096});
  ASSERT_EQ(server.Start(), 0);
  const auto connectTo = [&] {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(server.Port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
  };
  const int stuck = connectTo();
  ASSERT_TRUE(Eventually([&] { return server.HasClient(); }));
  // Block reads with 56-byte answers, never read.
  const Bytes ask = FramePacket(Bytes{0x81, 0x30, 0x00, 0x00, 0x38});
  ASSERT_TRUE(Eventually([&] {
    ::send(stuck, ask.data(), ask.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    return server.ClientsStalled() == 1;
  }));
  EXPECT_TRUE(Eventually([&] { return !server.HasClient(); }));

  const int next = connectTo();
  const Bytes mode = FramePacket(Bytes{0x81, 0x07});
  ASSERT_EQ(::send(next, mode.data(), mode.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(mode.size()));
  uint8_t reply[16] = {};
  ASSERT_GT(::recv(next, reply, sizeof reply, 0), 0);
  EXPECT_EQ(reply[0], kFrameStart) << "served, not sent away";
  EXPECT_EQ(server.BusyRefusals(), 0u);
  ::close(next);
  ::close(stuck);
}

// Connecting right after the previous console left is served even when the processor has not
// yet noticed the leave.
TEST(SimNetServer, AClientRightAfterAnotherLeftIsServed) {
  dspsim::SimProcessor sim;
  dspsim::SimNetServer server(sim, {.heartbeat = 1h});
  ASSERT_EQ(server.Start(), 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(server.Port());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (uint64_t n = 1; n <= 20; ++n) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_TRUE(Eventually([&] { return server.ClientsServed() == n; }));
    ::close(fd);
  }
  EXPECT_EQ(server.BusyRefusals(), 0u);
}

TEST(SimNetServer, DropsAClientThatDoesNotEcho) {
  dspsim::SimProcessor sim;
  dspsim::SimNetServer server(sim, {.heartbeat = 5ms, .echoTimeout = 30ms});
  ASSERT_EQ(server.Start(), 0);
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(server.Port());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_TRUE(Eventually([&] { return server.ClientsDropped() == 1; }));
  ::close(fd);
}

}  // namespace
}  // namespace dsp
