// The one link by USB or network: connecting, the ways a link ends and whether the processor is
// told, the reactions to USB arrival and removal, and the network dialog's connect step.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "link/device_link.h"
#include "link/hidapi_backend.h"
#include "protocol/write_path.h"
#include "usb_test_support.h"

namespace dsp::test {
namespace {

using dspsim::SimProcessor;

// Records every call as text and returns a preset result. NetConnect counts as connected only when
// that result is 1. NetDisconnect records nothing unless a connection is up, so a failed attempt
// leaves a single "connect" entry in Calls.
class FakeNetwork final : public NetworkConnector {
 public:
  // The stop token is ignored. A result of 1 is success; any other value, such as 111, comes back
  // to the caller unchanged and leaves connected_ false.
  int NetConnect(const std::string& address, uint16_t port, std::stop_token) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("connect " + address + ":" + std::to_string(port));
    connected_ = result_ == 1;
    return result_;
  }
  void NetDisconnect(bool notify) override {
    std::lock_guard lock(mutex_);
    if (!connected_) return;
    calls_.push_back(notify ? "disconnect notify" : "disconnect");
    connected_ = false;
  }
  bool NetConnected() const override {
    std::lock_guard lock(mutex_);
    return connected_;
  }
  void SetResult(int r) {
    std::lock_guard lock(mutex_);
    result_ = r;
  }
  std::vector<std::string> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  // Mutable so that the const readers can lock it; the link may call in from its own threads while
  // the test reads.
  mutable std::mutex mutex_;  // guards everything below
  int result_ = 1;
  bool connected_ = false;
  std::vector<std::string> calls_;
};

// Drops posts and sends and keeps every reported problem with a copy of its text, because the
// string_view may not outlive the call.
class ProblemEvents final : public ConsoleEvents {
 public:
  void Post(ConsoleMessage, uintptr_t) override {}
  void Send(ConsoleMessage, uintptr_t) override {}
  void LinkProblemFound(LinkProblem problem, std::string_view text) override {
    std::lock_guard lock(mutex_);
    problems_.emplace_back(problem, std::string(text));
  }
  std::vector<std::pair<LinkProblem, std::string>> Problems() const {
    std::lock_guard lock(mutex_);
    return problems_;
  }

 private:
  mutable std::mutex mutex_;  // guards problems_
  std::vector<std::pair<LinkProblem, std::string>> problems_;
};

// Each test starts with a context on fast reply waits and the debug log attached. The backend
// holds a keyboard and a processor backed by sim.
class UsbLifecycleTest : public ::testing::Test {
 protected:
  UsbLifecycleTest() : ctx(FastTiming()) {
    log.Attach(ctx);
    ctx.SetEvents(&events);
    hid.AddDevice(Keyboard());
    hid.AddProcessor(Processor(), sim);
  }
  ~UsbLifecycleTest() override { ctx.SetEvents(nullptr); }

  // A prefix test on each written report to the processor: id 0x02 followed by command 0x8A, the
  // close notice that ReportHex("8A") builds.
  bool Goodbye() const {
    for (const auto& r : hid.Written(kProcessorPath))
      if (r.rfind("02 8A", 0) == 0) return true;
    return false;
  }

  SimProcessor sim;
  ProblemEvents events;  // outlives the context, whose end joins the link's threads
  DspContext ctx;
  DebugLog log;
  VirtualHidBackend hid;
  FakeNetwork net;
  // Declared last, so it is constructed after, and destroyed before, the context, backend and
  // connector it holds.
  DeviceLink link{ctx, hid, &net};
};

TEST_F(UsbLifecycleTest, UsbConnectionCarriesWritesAndRepliesThroughTheDispatcher) {
  EXPECT_EQ(link.Kind(), LinkKind::Usb);
  ASSERT_EQ(link.Connect(), 1);
  EXPECT_TRUE(link.Connected());
  EXPECT_EQ(link.UsbDevicePath(), kProcessorPath);
  EXPECT_EQ(link.Connect(), 0) << "a second USB connect while open is refused";
  EXPECT_EQ(hid.OpenedPaths(), std::vector<std::string>{kProcessorPath});

  SetParameter(ctx, 1, 14, int32_t{50});
  SetParameter(ctx, 1, 14, int32_t{60});  // waits for the reply to the first
  // The processor keeps the later value, 60, in its hundredths encoding.
  EXPECT_EQ(sim.WireWord({1, 14}), EncodeHundredths(60));
  EXPECT_TRUE(ctx.parametersChanged.load()) << "reply 09 went through the dispatcher";
}

TEST_F(UsbLifecycleTest, EndingsTellTheProcessorOnlyWhereTheyShould) {
  struct Case {
    const char* name;
    std::function<void(DeviceLink&)> end;
    bool goodbye;
  } cases[] = {
      {"program close or version mismatch", [](DeviceLink& l) { l.Disconnect(true); }, true},
      {"plain disconnect", [](DeviceLink& l) { l.Disconnect(false); }, false},
      {"removal", [](DeviceLink& l) { l.HandleRemoval(kProcessorPath); }, false},
      {"network connect", [](DeviceLink& l) { l.ConnectNetwork("10.0.0.7", 30303); }, false},
  };
  // Each case builds its own processor, backend, connector and link on the shared context, so one
  // case's goodbye or handles cannot leak into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimProcessor processor;
    VirtualHidBackend backend;
    backend.AddProcessor(Processor(), processor);
    FakeNetwork network;
    DeviceLink l(ctx, backend, &network);
    ASSERT_EQ(l.Connect(), 1);
    // A non-empty status makes the comparison with StatusBlock{} below prove that every kind of
    // ending clears it.
    ctx.status.Update([](StatusBlock& s) { s.fill(3); });

    c.end(l);
    EXPECT_EQ(processor.GoodbyeReceived(), c.goodbye);
    EXPECT_EQ(backend.OpenHandles(), 0);
    EXPECT_EQ(ctx.status.Get(), StatusBlock{});
    // The network case leaves the shared context on the network kind; resetting it keeps the cases
    // independent of their order.
    ctx.linkKind.store(LinkKind::Usb);
  }
}

TEST_F(UsbLifecycleTest, NetworkConnectSwitchesKindAndReportsTheSocketError) {
  ASSERT_EQ(link.Connect(), 1);
  // The fake returns 111 from NetConnect; the link must pass that code straight back.
  net.SetResult(111);
  EXPECT_EQ(link.ConnectNetwork("10.0.0.7", 4000), 111);
  EXPECT_FALSE(Goodbye());
  EXPECT_EQ(hid.OpenHandles(), 0) << "USB is closed before the network attempt";
  EXPECT_EQ(link.Kind(), LinkKind::Network) << "the kind stays network after a failure";
  EXPECT_FALSE(link.Connected());
  EXPECT_EQ(net.Calls(), std::vector<std::string>{"connect 10.0.0.7:4000"});
  // The number stays; the reason follows in the console's language.
  EXPECT_EQ(NetworkErrorText(111, true),
            "Connect failed. Error 111\nConnection refused: nothing listens at this address and "
            "port.");
  // The bool picks the language: true gives English, false the other one. Each message quotes the
  // number and then the reason for that code.
  EXPECT_EQ(NetworkErrorText(111, false),
            "错误111，请确认IP地址和端口号正确!\n连接被拒绝：该地址和端口上没有设备在等待连接。");
  EXPECT_EQ(NetworkErrorText(ETIMEDOUT, true),
            "Connect failed. Error " + std::to_string(ETIMEDOUT) +
                "\nTimed out: nothing answered at this address.");
  EXPECT_EQ(NetworkErrorText(EHOSTUNREACH, false),
            "错误" + std::to_string(EHOSTUNREACH) +
                "，请确认IP地址和端口号正确!\n无法到达该主机：没有通往此地址的路由。");
  // Code 0 has no specific reason and gets a generic text.
  EXPECT_EQ(NetworkErrorText(0, false), "错误0，请确认IP地址和端口号正确!\n无法使用网络。");

  // After the failed attempt, plugging the processor in connects by USB.
  hid.Unplug(kProcessorPath);
  hid.Plug(kProcessorPath);
  // A failed network attempt leaves the link unconnected, so an arrival is taken and switches the
  // kind back to USB.
  EXPECT_TRUE(link.HandleArrival(kProcessorPath));
  EXPECT_EQ(link.Kind(), LinkKind::Usb);
  EXPECT_TRUE(link.Connected());

  // A successful network connect; an arrival then changes nothing.
  net.SetResult(1);
  EXPECT_EQ(link.ConnectNetwork("10.0.0.7", 30303), 1);
  EXPECT_EQ(link.Address(), "10.0.0.7");
  EXPECT_EQ(link.Port(), 30303);
  // Records how many opens have happened so far; an unchanged size afterwards shows that the
  // arrival opened nothing while the network link was up.
  const auto opened = hid.OpenedPaths().size();
  EXPECT_FALSE(link.HandleArrival(kProcessorPath));
  EXPECT_FALSE(link.HandleRemoval(kProcessorPath));
  EXPECT_EQ(hid.OpenedPaths().size(), opened);
  EXPECT_EQ(link.Kind(), LinkKind::Network);
  EXPECT_TRUE(link.Connected());

  link.Disconnect(true);
  // Disconnect(true) on the network kind reaches the connector with notify set.
  EXPECT_EQ(net.Calls().back(), "disconnect notify");
  EXPECT_FALSE(link.Connected());
}

TEST_F(UsbLifecycleTest, RemovalClosesOnlyTheOpenDeviceAndTheNextArrivalReconnects) {
  struct Case {
    std::string path;
    bool closes;
  } cases[] = {{"/dev/hidraw9", false}, {kKeyboardPath, false}, {"/DEV/HIDRAW2", true}};
  ASSERT_EQ(link.Connect(), 1);
  // Kept to show that reconnecting installs a different transport object.
  const auto first = ctx.Transport();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(link.HandleRemoval(c.path), c.closes);
    EXPECT_EQ(link.Connected(), !c.closes);
  }
  EXPECT_FALSE(Goodbye());
  EXPECT_FALSE(link.HandleRemoval(kProcessorPath)) << "already closed";
  // Zero means each reader ended within the full join wait.
  EXPECT_EQ(log.Count(kJoinTimeout), 0);

  EXPECT_TRUE(link.HandleArrival(kProcessorPath));
  EXPECT_NE(ctx.Transport(), first) << "every connection works on new link objects";
  EXPECT_FALSE(link.HandleArrival(kProcessorPath)) << "arrival while connected is ignored";
}

TEST_F(UsbLifecycleTest, AFailedReaderIsReplacedByTheNextConnection) {
  ASSERT_EQ(link.Connect(), 1);
  ASSERT_TRUE(log.WaitFor(kReaderStart));
  hid.FailNextRead(kProcessorPath);
  ASSERT_TRUE(log.WaitFor(kReaderEnd));
  EXPECT_TRUE(link.UsbReaderEnded());
  SetParameter(ctx, 1, 14, int32_t{10});
  // After the reader has ended, writes are refused, so the processor sees no 0x09 command.
  EXPECT_EQ(sim.CountOf(0x09), 0u);

  hid.Unplug(kProcessorPath);
  EXPECT_TRUE(link.HandleRemoval(kProcessorPath));
  hid.Plug(kProcessorPath);
  // Removal followed by arrival builds a fresh reader, and the same write now arrives exactly
  // once.
  ASSERT_TRUE(link.HandleArrival(kProcessorPath));
  EXPECT_FALSE(link.UsbReaderEnded());
  SetParameter(ctx, 1, 14, int32_t{10});
  EXPECT_EQ(sim.CountOf(0x09), 1u);
}

TEST_F(UsbLifecycleTest, ProblemsTheUserMustFixAreReported) {
  hid.SetDenied(kProcessorPath, true);
  EXPECT_EQ(link.Connect(), 0);
  EXPECT_EQ(link.Connect(), 0);
  auto problems = events.Problems();
  // Two failed connects over one denied node report the problem only once.
  ASSERT_EQ(problems.size(), 1u) << "told once, not at every attempt";
  EXPECT_EQ(problems[0].first, LinkProblem::UsbPermission);
  for (const char* part : {kUdevRuleLine, "unplug and plug the processor in again", "/dev/hidraw2",
                           "60-dsp-console.rules"})
    EXPECT_NE(problems[0].second.find(part), std::string::npos) << part;

  hid.SetDenied(kProcessorPath, false);
  EXPECT_EQ(link.Connect(), 1);
  link.Disconnect(false);

  // Without arrival and removal notices the console could never follow the cable.
  NoticeLog notices;
  VirtualHidBackend backend;
  backend.AddDevice(Processor());
  backend.SetNoticesFail(true);
  // Not given a network connector, but given a notice sink, so connecting must first register for
  // arrival and removal notices.
  DeviceLink watched(ctx, backend, nullptr, &notices);
  EXPECT_EQ(watched.Connect(), 0);
  // A failed registration stops the connect before any device is opened.
  EXPECT_TRUE(backend.OpenedPaths().empty());
  problems = events.Problems();
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[1], std::make_pair(LinkProblem::NoticeRegistration,
                                        std::string("Can't register device notification: ")));
  backend.SetNoticesFail(false);
  EXPECT_EQ(watched.Connect(), 1);
  backend.Unplug(kProcessorPath);
  backend.Plug(kProcessorPath);
  EXPECT_EQ(notices.Lines(),
            (std::vector<std::string>{"removed " + kProcessorPath, "arrived " + kProcessorPath}));
}

// The count includes "." and ".."; the offset is constant, so before-and-after comparisons still
// hold. A directory that cannot be opened counts 0.
size_t CountEntries(const char* dir) {
  size_t n = 0;
  if (DIR* d = opendir(dir)) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

TEST_F(UsbLifecycleTest, RepeatedPlugAndUnplugLeaksNothing) {
  NoticeLog notices;
  DeviceLink watched(ctx, hid, nullptr, &notices);
  ASSERT_EQ(watched.Connect(), 1);
  // The baseline below is taken with no device open and no reader running. That is also why the
  // first removal in the loop returns false.
  watched.HandleRemoval(kProcessorPath);
  const size_t fds = CountEntries("/proc/self/fd");
  const size_t threads = CountEntries("/proc/self/task");
  for (int i = 0; i < 100; ++i) {
    hid.Unplug(kProcessorPath);
    ASSERT_TRUE(watched.HandleRemoval(kProcessorPath) || i == 0);
    hid.Plug(kProcessorPath);
    ASSERT_TRUE(watched.HandleArrival(kProcessorPath));
    // i = 0, 10, …, 90 sends 10 writes, the count checked at the end.
    if (i % 10 == 0) SetParameter(ctx, 1, 14, int32_t{i});
  }
  hid.Unplug(kProcessorPath);
  watched.HandleRemoval(kProcessorPath);
  EXPECT_EQ(CountEntries("/proc/self/fd"), fds);
  EXPECT_EQ(CountEntries("/proc/self/task"), threads);
  EXPECT_EQ(hid.OpenHandles(), 0);
  // One reader from the first Connect plus one per arrival in the 100 rounds gives 101, and each
  // of them ended.
  EXPECT_EQ(log.Count(kReaderStart), 101);
  EXPECT_EQ(log.Count(kReaderEnd), 101);
  EXPECT_EQ(log.Count(kJoinTimeout), 0);
  EXPECT_EQ(sim.CountOf(0x09), 10u);
}

}  // namespace
}  // namespace dsp::test
