// The USB transport over virtual HID interfaces: which interface is opened, the report layout,
// the reader's end on a failed read, refusal of writes afterwards, the reply wait and closing.
#include "link/usb_transport.h"

#include <gtest/gtest.h>

#include <future>

#include "protocol/write_path.h"
#include "usb_test_support.h"

namespace dsp::test {
namespace {

class UsbTransportTest : public ::testing::Test {
 protected:
  explicit UsbTransportTest(LinkTiming timing = FastTiming()) : ctx(timing) { log.Attach(ctx); }
  // The context holds the transport; it must close while the log and the devices still exist.
  ~UsbTransportTest() override { ctx.SetTransport(nullptr); }

  std::shared_ptr<UsbTransport> Connect() {
    auto usb = std::make_shared<UsbTransport>(ctx, hid, reports.Handler());
    ctx.SetTransport(usb);
    EXPECT_TRUE(usb->UsbConnect());
    EXPECT_TRUE(log.WaitFor(kReaderStart));
    return usb;
  }

  DspContext ctx;
  VirtualHidBackend hid;
  DebugLog log;
  ReportLog reports;
};

struct FindCase {
  const char* name;
  std::vector<HidInterfaceInfo> devices;
  std::vector<std::string> denied;
  std::string opened;  // empty: nothing may be opened
  bool permissionProblem;
};

TEST_F(UsbTransportTest, OpensOnlyTheFirstActiveProcessorInterface) {
  const FindCase cases[] = {
      {"keyboard, inactive, processor",
       {Keyboard(), Processor(kInactivePath, false), Processor()},
       {},
       kProcessorPath,
       false},
      {"two processors",
       {Processor("/dev/hidraw5"), Processor("/dev/hidraw6")},
       {},
       "/dev/hidraw5",
       false},
      {"denied one is passed over",
       {Processor("/dev/hidraw5"), Processor("/dev/hidraw6")},
       {"/dev/hidraw5"},
       "/dev/hidraw6",
       true},
      {"only foreign devices", {Keyboard(), {"/dev/hidraw7", 0x2010, 0x1032, true}}, {}, "", false},
      {"only an inactive processor", {Processor(kInactivePath, false)}, {}, "", false},
      {"nothing present", {}, {}, "", false},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.name);
    DspContext local(FastTiming());
    VirtualHidBackend backend;
    for (const auto& d : c.devices) backend.AddDevice(d, EchoCode());
    for (const auto& p : c.denied) backend.SetDenied(p, true);
    UsbTransport usb(local, backend, {});

    EXPECT_EQ(usb.UsbConnect(), !c.opened.empty());
    std::vector<std::string> expected;
    if (!c.opened.empty()) expected.push_back(c.opened);
    EXPECT_EQ(backend.OpenedPaths(), expected);
    EXPECT_EQ(usb.DevicePath(), c.opened);
    EXPECT_EQ(usb.IsOpen(), !c.opened.empty());
    EXPECT_EQ(!usb.LastProblem().deniedPath.empty(), c.permissionProblem);
    EXPECT_FALSE(usb.UsbConnect()) << "a second connect while open is refused";
  }
}

TEST_F(UsbTransportTest, CommandBecomesOneZeroPaddedReportAndRepliesReachTheHandler) {
  hid.AddDevice(Keyboard());
  hid.AddDevice(Processor(), EchoCode());
  auto usb = Connect();

  SetParameter(ctx, 1, 14, int32_t{50});
  ASSERT_EQ(hid.Written(kProcessorPath),
            std::vector<std::string>{ReportHex("09 00 01 0E 01 3F 00 00 02")});
  EXPECT_TRUE(hid.Written(kKeyboardPath).empty());
  // The debug dump shows bytes 1..59 of a written report and 1..60 of a read one.
  ASSERT_TRUE(log.WaitFor("Read:09 " + ZerosHex(59) + "\n"));
  const auto lines = log.Lines();
  const auto write = std::find_if(lines.begin(), lines.end(),
                                  [](const std::string& l) { return l.rfind("Write:", 0) == 0; });
  ASSERT_NE(write, lines.end());
  EXPECT_EQ(write->size(), std::string("Write:").size() + 59 * 3 + 1);
  EXPECT_EQ(write->substr(0, 33), "Write:09 00 01 0E 01 3F 00 00 02 ");

  const auto got = reports.WaitReports(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].size(), kHidReportSize);
  EXPECT_EQ(got[0][1], 0x09);

  // A report the processor sends on its own goes the same way.
  const uint8_t status[] = {0x0E, 1, 2, 3};
  hid.Inject(kProcessorPath, status);
  ASSERT_TRUE(log.WaitFor("Read:0E 01 02 03 " + ZerosHex(56) + "\n"));
  EXPECT_EQ(reports.WaitReports(2).at(1)[0], kVirtualInputReportId);

  // Too long for one report: refused rather than cut.
  std::vector<uint8_t> tooLong(kUsbMaxCommand + 1, 0x85);
  EXPECT_EQ(usb->UsbWrite(tooLong), 0);
  std::vector<uint8_t> longest(kUsbMaxCommand, 0x85);
  EXPECT_EQ(usb->UsbWrite(longest), static_cast<int>(kHidReportSize));
}

enum class ReadFault { Unplug, FailedRead };

TEST_F(UsbTransportTest, FailedReadEndsReaderReleasesWaiterAndRefusesWrites) {
  for (ReadFault fault : {ReadFault::Unplug, ReadFault::FailedRead}) {
    SCOPED_TRACE(fault == ReadFault::Unplug ? "unplug" : "failed read");
    // A reply wait far longer than the test may take: a writer that is released only by its
    // time-out shows up as a hang caught below, not as a slow pass.
    LinkTiming timing;
    timing.replyWait = std::chrono::minutes(10);
    DspContext local(timing);
    DebugLog debug;
    debug.Attach(local);
    VirtualHidBackend backend;
    backend.AddDevice(Processor(), {});  // never answers
    auto usb = std::make_shared<UsbTransport>(local, backend, ReleasingHandler());
    local.SetTransport(usb);
    ASSERT_TRUE(usb->UsbConnect());
    local.linkIdle.store(true);

    // The first acknowledged command takes the signalled event; the next one has to wait.
    const uint8_t first[] = {0x07};
    ASSERT_EQ(SendPacket(local, first, SendMode::Acknowledged), 61);
    auto waiter = std::async(std::launch::async, [&] {
      const uint8_t second[] = {0x0E};
      return SendPacket(local, second, SendMode::Acknowledged);
    });
    if (fault == ReadFault::Unplug)
      backend.Unplug(kProcessorPath);
    else
      backend.FailNextRead(kProcessorPath);

    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(waiter.get(), 0);
    ASSERT_TRUE(debug.WaitFor(kReaderEnd));
    EXPECT_EQ(debug.Count(kReadError), 1);
    EXPECT_TRUE(usb->ReaderEnded());
    EXPECT_TRUE(usb->IsOpen()) << "the link stays open until it is closed or removed";
    EXPECT_FALSE(local.linkIdle.load());
    EXPECT_EQ(debug.Count(kReplyTimeout), 0);

    // Every further write is refused at once, without a wait and without touching the device.
    const uint8_t more[] = {0x09, 0x00, 0x01, 0x0E, 0x01, 0, 0, 0, 0};
    EXPECT_EQ(SendPacket(local, more, SendMode::Acknowledged), 0);
    EXPECT_EQ(usb->UsbWrite(more), 0);
    EXPECT_EQ(backend.Written(kProcessorPath).size(), 1u);
    EXPECT_GE(debug.Count(kRefusedWrite), 2);
    EXPECT_EQ(debug.Count(kReplyTimeout), 0);

    usb->UsbRemoved();
    EXPECT_FALSE(usb->IsOpen());
    EXPECT_EQ(backend.OpenHandles(), 0);
    EXPECT_EQ(debug.Count(kJoinTimeout), 0);
  }
}

TEST_F(UsbTransportTest, SilentProcessorSpacesAcknowledgedWritesByTheReplyWait) {
  hid.AddDevice(Processor(), {});
  auto usb = Connect();
  const uint8_t command[] = {0x0E};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SendPacket(ctx, command, SendMode::Acknowledged), 61);
  // The first leaves at once (the event starts signalled); each later one waited it out.
  EXPECT_EQ(log.Count(kReplyTimeout), 2);
  EXPECT_EQ(hid.Written(kProcessorPath).size(), 3u);

  // Plain commands never wait.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SendPacket(ctx, command, SendMode::Plain), 61);
  EXPECT_EQ(log.Count(kReplyTimeout), 2);

  // An answering processor releases each command with its reply: no wait runs out.
  DspContext answering;  // full reply wait: only a lost reply could run it out
  DebugLog answeringLog;
  answeringLog.Attach(answering);
  VirtualHidBackend backend;
  backend.AddDevice(Processor(), EchoCode());
  auto live = std::make_shared<UsbTransport>(answering, backend, reports.Handler());
  answering.SetTransport(live);
  ASSERT_TRUE(live->UsbConnect());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(SendPacket(answering, command, SendMode::Acknowledged), 61);
  ASSERT_TRUE(answeringLog.WaitFor("Read:0E " + ZerosHex(59) + "\n", 5));
  EXPECT_EQ(answeringLog.Count(kReplyTimeout), 0);
  answering.SetTransport(nullptr);
  live.reset();
}

TEST_F(UsbTransportTest, CloseTellsTheProcessorOnlyWhenAskedAndEndsTheReader) {
  for (bool notify : {true, false}) {
    SCOPED_TRACE(notify ? "with notice" : "without notice");
    DspContext local(FastTiming());
    DebugLog debug;
    debug.Attach(local);
    VirtualHidBackend backend;
    backend.AddDevice(Processor(), EchoCode());
    auto usb = std::make_shared<UsbTransport>(local, backend, ReleasingHandler());
    local.SetTransport(usb);
    ASSERT_TRUE(usb->UsbConnect());
    local.status.Update([](StatusBlock& s) { s.fill(7); });

    usb->UsbClose(notify);
    EXPECT_FALSE(usb->IsOpen());
    EXPECT_EQ(local.status.Get(), StatusBlock{});
    const auto written = backend.Written(kProcessorPath);
    if (notify)
      EXPECT_EQ(written, std::vector<std::string>{ReportHex("8A")});
    else
      EXPECT_TRUE(written.empty());
    EXPECT_EQ(debug.Count(kReaderEnd), 1);
    EXPECT_EQ(debug.Count(kJoinTimeout), 0);
    EXPECT_EQ(backend.OpenHandles(), 0);
    EXPECT_EQ(usb->UsbWrite(std::vector<uint8_t>{0x07}), 0) << "closed links refuse writes";
    usb->UsbClose(true);  // closing twice is harmless and sends nothing
    EXPECT_EQ(backend.Written(kProcessorPath).size(), notify ? 1u : 0u);
  }
}

}  // namespace
}  // namespace dsp::test
