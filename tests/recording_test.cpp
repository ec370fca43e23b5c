// Link traffic recordings: the line format, what both transports record, the bounded ring of the
// last minutes, the frames told in words, and a recording answered back by the simulator.
#include "link/recording.h"

#include <gtest/gtest.h>

#include <fstream>

#include "link/device_link.h"
#include "link/net_transport.h"
#include "link/trace.h"
#include "protocol/sync.h"
#include "sim/net_server.h"
#include "sim/replay.h"
#include "test_support.h"
#include "usb_test_support.h"

namespace dsp {
namespace {

using namespace std::chrono_literals;

// Lines that ParseRecordedFrame refuses, such as blanks or comments, are dropped, so counts made
// from the result cover frame lines only.
std::vector<RecordedFrame> Frames(const std::string& text) {
  std::vector<RecordedFrame> frames;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (auto f = ParseRecordedFrame(line)) frames.push_back(*f);
  return frames;
}

TEST(Recording, LinesReadBackAsTheyWereWritten) {
  const RecordedFrame f{
      1234567, FrameDirection::Rx, LinkKind::Network, {0x55, 0x03, 0x81, 0x07, 0x7A}};
  const std::string line = FormatRecordedFrame(f);
  // The line holds the time in microseconds, then the direction, then the transport, where Network
  // is written TCP, then each byte as two upper-case hex digits.
  EXPECT_EQ(line, "1234567 RX TCP 55 03 81 07 7A");
  const auto back = ParseRecordedFrame(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->micros, 1234567);
  EXPECT_EQ(back->direction, FrameDirection::Rx);
  EXPECT_EQ(back->kind, LinkKind::Network);
  EXPECT_EQ(back->bytes, f.bytes);
  // Each of these lines breaks one rule: empty, a comment, an unknown direction, an unknown
  // transport, no bytes, a single hex digit, a negative time, or a byte that is not hex.
  for (const char* bad : {"", "# a note", "12 XX TCP 55", "12 TX BT 55", "12 TX TCP", "12 TX TCP 5",
                          "-4 TX TCP 55", "12 TX TCP 55 GG"})
    EXPECT_FALSE(ParseRecordedFrame(bad)) << bad;
}

// A recorded frame and what the trace says of it.
TEST(Recording, TraceNamesCommandsParametersBlocksAndErrors) {
  // USB frames are recorded as whole 61-byte reports, so the write is copied into a zero-filled
  // report. The parameter field is expected to be filled only for this parameter write.
  std::vector<uint8_t> report(61, 0x00);
  const uint8_t write[] = {0x02, 0x09, 0x00, 0x01, 0x0E, 0x01, 0x3F, 0x00, 0x00, 0x02};
  std::copy(std::begin(write), std::end(write), report.begin());
  struct Case {
    FrameDirection direction;
    LinkKind kind;
    std::vector<uint8_t> bytes;
    const char* text;
    const char* parameter;
  };
  const Case cases[] = {
      {FrameDirection::Tx,
       LinkKind::Network,
       {0x55, 0x03, 0x81, 0x07, 0x7A},
       "ask current mode",
       ""},
      {FrameDirection::Tx, LinkKind::Usb, report, "set mic.master.volume (1.14) = 50",
       "mic.master.volume"},
      {FrameDirection::Tx,
       LinkKind::Network,
       {0x55, 0x06, 0x81, 0x30, 0x0D, 0x90, 0x2E, 0xFB},
       "read image block 62 (offset 3472, 46 bytes)",
       ""},
      {FrameDirection::Rx,
       LinkKind::Usb,
       {0x00, 0x0A, 0x05, 0x09, 0x00},
       "ERROR 0x05 on command 09 00",
       ""},
      {FrameDirection::Rx, LinkKind::Usb, {0x00, 0x7F, 0x14}, "command version 20", ""},
      {FrameDirection::Rx,
       LinkKind::Usb,
       {0x00, 0x80, 'Q', 'M', '4', '8', '2', 0x00},
       "model name \"QM482\"",
       ""},
      {FrameDirection::Tx, LinkKind::Network, {0x55, 0x03, 0x81, 0x07, 0x7B}, "BAD CHECK BYTE", ""},
  };
  for (const Case& c : cases) {
    // The time is set to zero because the description depends only on direction, transport and
    // bytes. Changing only the final byte of the first network frame produces "BAD CHECK BYTE".
    const FrameMeaning m = DescribeFrame({0, c.direction, c.kind, c.bytes});
    EXPECT_EQ(m.text, c.text);
    EXPECT_EQ(m.parameter, c.parameter) << c.text;
  }
  // Microseconds are printed as seconds with six decimals: 2500001 becomes 2.500001.
  EXPECT_EQ(TraceLine({2500001, FrameDirection::Tx, LinkKind::Network, {}}, {"goodbye", {}}),
            "2.500001 TX TCP goodbye");
}

// The mode commands and the mode reply carry slot n = 0..3, which the console names M1..M4.
TEST(Recording, TraceNamesModeSlotsFromOne) {
  // Builds a 61-byte report with the packet placed after a leading byte, which is 0x02 for Tx and
  // 0x00 for Rx.
  const auto usb = [](FrameDirection d, std::initializer_list<uint8_t> packet) {
    std::vector<uint8_t> report(61, 0x00);
    report[0] = d == FrameDirection::Tx ? 0x02 : 0x00;
    std::copy(packet.begin(), packet.end(), report.begin() + 1);
    return RecordedFrame{0, d, LinkKind::Usb, report};
  };
  const std::pair<RecordedFrame, const char*> cases[] = {
      {usb(FrameDirection::Tx, {0x03, 0x00}), "select mode M1"},
      {usb(FrameDirection::Tx, {0x04, 0x03}), "store into mode M4"},
      {usb(FrameDirection::Tx, {0x05, 0x01}), "load mode M2"},
      {usb(FrameDirection::Tx, {0x06, 0x02}), "factory recall of mode M3"},
      {usb(FrameDirection::Rx, {0x07, 0x01}), "current mode M2"},
  };
  for (const auto& [frame, text] : cases) EXPECT_EQ(DescribeFrame(frame).text, text);
}

TEST(Recording, RingKeepsTheLastMinutesWithinItsMemory) {
  // The ring keeps ten minutes of frames within at most one MiB.
  RingRecorder ring(10min, 1u << 20);
  const auto t0 = std::chrono::steady_clock::now();
  const std::vector<uint8_t> frame(61, 0xAB);
  // 20 minutes of traffic, one frame per second.
  for (int s = 0; s < 20 * 60; ++s)
    ring.Record(t0 + std::chrono::seconds(s), FrameDirection::Rx, LinkKind::Usb, frame);
  const auto frames = Frames(ring.Text());
  // Frames arrive at seconds 0 to 1199. Keeping 599 to 1199 gives 601 frames, so a frame exactly
  // ten minutes older than the last one is kept.
  ASSERT_EQ(frames.size(), 601u);  // seconds 599..1199 are within ten minutes of the last
  EXPECT_EQ(frames.back().micros - frames.front().micros, 600'000'000);

  // Here 100000 frames arrive 1 ms apart, 100 s in all, so every frame is inside the ten-minute
  // window and only the 64 KiB limit can drop frames.
  RingRecorder small(10min, 64u << 10);
  for (int n = 0; n < 100'000; ++n)
    small.Record(t0 + std::chrono::milliseconds(n), FrameDirection::Tx, LinkKind::Usb, frame);
  EXPECT_GT(small.Frames(), 100u);
  // Frame count times 61 bytes must stay below the limit, and more than 100 frames must remain.
  EXPECT_LT(small.Frames() * 61, 64u << 10);
}

// Runs a network server for the given simulator, using a context whose link timing is scaled by
// 0.1. The sync member is declared last so that it is built from a ctx that already exists. The
// destructor shuts sync down before disconnecting, then detaches the transport, and stops the
// server last.
struct NetRig {
  explicit NetRig(dspsim::SimProcessor& s)
      : sim(s), ctx(LinkTiming{}.Scaled(0.1)), server(sim, {.heartbeat = 20ms, .echoTimeout = 2s}) {
    EXPECT_EQ(server.Start(), 0);
  }
  ~NetRig() {
    sync.Shutdown();
    NetDisconnect(ctx, false);
    ctx.SetTransport(nullptr);
    server.Stop();
  }
  dspsim::SimProcessor& sim;
  DspContext ctx;
  dspsim::SimNetServer server;
  SyncRunner sync{ctx};
};

// Overwrites every fifth byte of the default image with n * 13 + seed. A replay that returned only
// the default image would then fail the comparison.
DeviceImage Pattern(uint8_t seed) {
  DeviceImage image = DefaultImage();
  for (size_t n = 0; n < image.size(); n += 5) image[n] = static_cast<uint8_t>(n * 13 + seed);
  return image;
}

// Image blocks told by their reads: 30 hi lo L for blocks 0..62.
size_t CountLines(const std::vector<RecordedFrame>& frames, FrameDirection d, LinkKind k,
                  const std::string& prefix) {
  // rfind(prefix, 0) == 0 is a prefix test. Tx reads are described as "read image block" and Rx
  // replies as "image block", one of each for blocks 0 to 62, which gives 63.
  return static_cast<size_t>(
      std::count_if(frames.begin(), frames.end(), [&](const RecordedFrame& f) {
        return f.direction == d && f.kind == k && DescribeFrame(f).text.rfind(prefix, 0) == 0;
      }));
}

TEST(Recording, BothTransportsRecordEveryFrameOfAFullRead) {
  // Network.
  {
    dspsim::SimProcessor sim;
    NetRig rig(sim);
    auto ring = std::make_shared<RingRecorder>();
    rig.ctx.AddRecorder(ring);
    ASSERT_EQ(NetConnect(rig.ctx, {"127.0.0.1", rig.server.Port()}), 1);
    rig.sync.StartFullRead();
    ASSERT_TRUE(rig.sync.WaitCompleted(1, 20s));
    const auto frames = Frames(ring->Text());
    EXPECT_EQ(CountLines(frames, FrameDirection::Tx, LinkKind::Network, "read image block"), 63u);
    EXPECT_EQ(CountLines(frames, FrameDirection::Rx, LinkKind::Network, "image block"), 63u);
    EXPECT_EQ(CountLines(frames, FrameDirection::Rx, LinkKind::Network, "model name \"QM482\""),
              1u);
    // The ring is removed before it goes out of scope, while the rig's context outlives this
    // point.
    rig.ctx.RemoveRecorder(ring.get());
  }
  // USB.
  dspsim::SimProcessor sim;
  DspContext ctx;
  auto ring = std::make_shared<RingRecorder>();
  ctx.AddRecorder(ring);
  dspsim::VirtualHidBackend hid;
  hid.AddProcessor(test::Processor(), sim);
  DeviceLink link(ctx, hid);
  ASSERT_EQ(link.Connect(), 1);
  ASSERT_TRUE(RunFullRead(ctx));
  const auto frames = Frames(ring->Text());
  EXPECT_EQ(CountLines(frames, FrameDirection::Tx, LinkKind::Usb, "read image block"), 63u);
  EXPECT_EQ(CountLines(frames, FrameDirection::Rx, LinkKind::Usb, "image block"), 63u);
  // Every USB frame, in either direction, must be stored as a full 61-byte report.
  for (const RecordedFrame& f : frames) EXPECT_EQ(f.bytes.size(), 61u);
  link.Disconnect(false);
}

// What the console read from one processor, it reads again from the recording alone.
TEST(Recording, ReplayedFullReadGivesTheSameImage) {
  test::ScratchDir dir;
  // The first block records a full read from the patterned simulator into this file. The rig and
  // the recorder are destroyed when the block ends, before the file is loaded.
  const std::string path = (dir / "field.rec").string();
  {
    dspsim::SimProcessor sim;
    sim.SetImage(Pattern(7));
    NetRig rig(sim);
    std::string reason;
    auto file = FileRecorder::Open(path, reason);
    ASSERT_TRUE(file) << reason;
    rig.ctx.AddRecorder(file);
    ASSERT_EQ(NetConnect(rig.ctx, {"127.0.0.1", rig.server.Port()}), 1);
    rig.sync.StartFullRead();
    ASSERT_TRUE(rig.sync.WaitCompleted(1, 20s));
    ASSERT_TRUE(rig.sync.LastRead().Complete());
  }
  std::string reason;
  auto steps = dspsim::LoadReplay(path, reason);
  ASSERT_TRUE(steps) << reason;
  dspsim::SimProcessor replaying;  // its own setting is the default; the answers are recorded
  replaying.SetReplay(std::make_shared<dspsim::Replay>(std::move(*steps)));
  NetRig rig(replaying);
  ASSERT_EQ(NetConnect(rig.ctx, {"127.0.0.1", rig.server.Port()}), 1);
  rig.sync.StartFullRead();
  ASSERT_TRUE(rig.sync.WaitCompleted(1, 20s));
  EXPECT_TRUE(rig.sync.LastRead().Complete()) << Describe(rig.sync.LastRead());
  // The replaying simulator holds only the default image, so getting Pattern(7) and the model name
  // shows that the answers came from the recording.
  EXPECT_EQ(rig.ctx.model.Image(), Pattern(7));
  EXPECT_EQ(rig.ctx.identity.Get().modelName, "QM482");
}

}  // namespace
}  // namespace dsp
