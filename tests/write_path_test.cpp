/*
 * Exercises how parameter writes, raw writes, commands and memory writes reach the transport and
 * the device model. On USB a write is sent at once, and an acknowledged write then waits on
 * ctx.replyEvent; Answer sets the event again the way a processor reply would. On the network,
 * writes go into ctx.sendQueue, where entries with the same key coalesce, and a separate writer
 * thread drains the queue. With queueMode off, writes go out synchronously with a leading 0x81
 * byte. The model keeps each value even when no connection is open.
 */
#include "protocol/write_path.h"

#include <gtest/gtest.h>

#include <thread>

#include "test_support.h"

namespace dsp {
namespace {

using test::DebugLines;
using test::RecordingTransport;

// "81 09 00 G I 01 <hundredths of v>": a queued network parameter write.
std::string NetWrite(int g, int i, int v) {
  // The first five bytes form the queue key. Compared with the USB bytes, the leading 0x81 is what
  // marks a network packet.
  uint8_t p[10] = {0x81, 0x09, 0x00, static_cast<uint8_t>(g), static_cast<uint8_t>(i), 0x01};
  WriteBe32(p + 6, EncodeHundredths(v));
  return HexBytes(p);
}

struct UsbFixture : ::testing::Test {
  // Timings scaled by 0.005 make each timed-out reply wait short enough for a test.
  UsbFixture() : ctx(LinkTiming{}.Scaled(0.005)) {
    ctx.linkKind = LinkKind::Usb;
    ctx.SetTransport(usb);
  }
  // Each acknowledged write consumes the reply event; the processor's answer sets it again.
  void Answer() { ctx.replyEvent.Set(); }
  DspContext ctx;
  // The default member initializer runs before the constructor body, so SetTransport receives a
  // live pointer even though usb is declared after ctx.
  std::shared_ptr<RecordingTransport> usb = std::make_shared<RecordingTransport>(LinkKind::Usb);
};

TEST_F(UsbFixture, EncodingOfEveryKind) {
  struct Case {
    int g, i;
    double value;
    bool isFloat;
    const char* bytes;
  } cases[] = {
      {1, 14, 50, false, "09 00 01 0E 01 3F 00 00 02"},    // hundredths, 0.50000012
      {1, 14, 0, false, "09 00 01 0E 01 00 00 00 00"},     // zero is four zero bytes
      {5, 18, 2.0, true, "09 00 05 12 01 00 00 00 60"},    // delay: 96 samples
      {2, 11, 247, true, "09 00 02 0B 01 00 00 2E 50"},    // 11856 samples
      {4, 23, 300, false, "09 00 04 17 01 00 00 00 2C"},   // byte: 300 mod 256
      {1, 8, 20, false, "09 00 01 08 01 3B 03 12 6F"},     // ten-thousandths: 0.002
      {14, 0, 250.5, true, "09 00 0E 00 01 43 7A 80 00"},  // float
  };
  // The double overload encodes a float or a delay, and the int32_t overload picks hundredths,
  // byte or ten-thousandths by key. The USB bytes carry no 0x81 prefix.
  for (const Case& c : cases) {
    if (c.isFloat)
      SetParameter(ctx, c.g, c.i, c.value);
    else
      SetParameter(ctx, c.g, c.i, static_cast<int32_t>(c.value));
    Answer();
    ASSERT_FALSE(usb->Sent().empty());
    EXPECT_EQ(usb->Sent().back(), c.bytes) << c.g << "," << c.i;
  }
  // The image's wire slot holds what was sent, and reads back through the model.
  ctx.ImageToModel();
  // Key 1,14 was last written 0. Key 4,23 reads back 44 because only 300 mod 256 was stored.
  EXPECT_EQ(ctx.model.ModelInt({1, 14}), 0);
  EXPECT_EQ(ctx.model.ModelInt({4, 23}), 44);
  EXPECT_FLOAT_EQ(ctx.model.ModelFloat({5, 18}), 2.0f);
}

TEST_F(UsbFixture, WrittenHundredthsReadBackAsTheSameInteger) {
  SetParameter(ctx, 2, 9, 65);
  EXPECT_EQ(ctx.model.ModelInt({2, 9}), 65);
  ctx.ImageToModel();
  EXPECT_EQ(ctx.model.ModelInt({2, 9}), 65);
}

TEST_F(UsbFixture, IgnoredKeysSendAndStoreNothing) {
  const DeviceImage before = ctx.model.Image();
  // None of these keys is sent or stored, and 99,1 names no known group.
  for (auto [g, i] : {std::pair{4, 21}, {1, 44}, {4, 10}, {4, 16}, {99, 1}, {5, 27}})
    SetParameter(ctx, g, i, 3);
  EXPECT_TRUE(usb->Sent().empty());
  EXPECT_EQ(ctx.model.Image(), before);
}

TEST_F(UsbFixture, RawWritesStoreWhereARecordExistsAndAlwaysSend) {
  // Pitch +2: one value, last byte pitch + 5. The row has no wire slot, so the image is kept.
  const DeviceImage before = ctx.model.Image();
  const uint8_t pitch[4] = {0, 0, 0, 7};
  WriteRawParameter(ctx, 4, 21, pitch, 1);
  EXPECT_EQ(usb->Sent().back(), "09 00 04 15 01 00 00 00 07");
  EXPECT_EQ(ctx.model.Image(), before);
  Answer();

  const uint32_t gains[2] = {FloatBits(2.0f), FloatBits(0.5f)};
  // Only the first word is passed. It lands in the wire slot of 1,41 unchanged.
  WriteRawWords(ctx, 1, 41, std::span(gains, 1));
  EXPECT_EQ(ctx.model.WireWord(*FindParam(1, 41)), FloatBits(2.0f));
  Answer();
  WriteRawWords(ctx, 4, 38, std::span(gains, 1));  // Locate: no record, still sent
  // 0x26 is 38; with no stored record the write is still sent.
  EXPECT_EQ(usb->Sent().back(), "09 00 04 26 01 40 00 00 00");
}

TEST_F(UsbFixture, CommandsAndMemoryWrites) {
  // -1 ends the list. The first value is sent even when it is -1, which gives "FF".
  SendCommand(ctx, {0x30, 0x0D, 0x90, 0x2E, -1});
  Answer();
  SendCommand(ctx, {0x07, -1, 0x55});
  Answer();
  SendCommand(ctx, {-1});  // the first value is always taken
  Answer();
  const uint8_t record[7] = {0x00, 0x96, 0x00, 0x78, 0x02, 0xC3, 0x02};
  // The memory write is 0x85, then the address 476 big-endian as 01 DC, then the length 7, then
  // the data.
  WriteMemory(ctx, 476, 7, record);
  const auto sent = usb->Sent();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0], "30 0D 90 2E");
  EXPECT_EQ(sent[1], "07");
  EXPECT_EQ(sent[2], "FF");
  EXPECT_EQ(sent[3], "85 01 DC 07 00 96 00 78 02 C3 02");
}

TEST_F(UsbFixture, NamedCommandsOfTheWindows) {
  const struct {
    void (*send)(DspContext&);
    const char* bytes;
  } cases[] = {{SendMachineReset, "68 AA"}, {AskStatus, "0E"}};
  for (const auto& c : cases) {
    c.send(ctx);
    ASSERT_FALSE(usb->Sent().empty());
    EXPECT_EQ(usb->Sent().back(), c.bytes);
    Answer();
  }
  EXPECT_EQ(usb->Sent().size(), 2u);
}

TEST_F(UsbFixture, SilentProcessorSpacesAcknowledgedWritesByTheReplyWait) {
  DebugLines debug;
  debug.Attach(ctx);
  // Of the three acknowledged writes only the second and third wait out the timeout, so exactly
  // two debug lines are logged.
  SetParameter(ctx, 1, 14, 10);  // the event starts signalled: leaves at once
  SetParameter(ctx, 1, 14, 11);  // nobody answered: leaves after the wait runs out
  SetParameter(ctx, 1, 14, 12);
  EXPECT_EQ(usb->Sent().size(), 3u);
  const auto lines = debug.Get();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "WaitForSingleObject Time Out \r\n ");
}

TEST_F(UsbFixture, ZWaveAcknowledgementIsPlain) {
  SetParameter(ctx, 1, 14, 10);  // consumes the event; nothing answers
  DebugLines debug;
  debug.Attach(ctx);
  const uint8_t ack[1] = {0x06};
  // On USB a Z-Wave packet gets the prefix "12 01" and skips the reply wait.
  SendZWave(ctx, ack);
  EXPECT_EQ(usb->Sent().back(), "12 01 06");
  EXPECT_TRUE(debug.Get().empty());  // did not wait
}

TEST(WritePath, NothingLeavesWithoutAConnectionButTheModelKeepsTheValue) {
  DspContext ctx(LinkTiming{}.Scaled(0.005));
  auto closed = std::make_shared<RecordingTransport>(LinkKind::Usb, false);
  ctx.SetTransport(closed);
  // With a closed transport nothing is sent or queued on either link kind, yet the model and wire
  // slot keep the new values.
  SetParameter(ctx, 1, 14, 77);
  ctx.linkKind = LinkKind::Network;
  SetParameter(ctx, 1, 16, 33);
  EXPECT_TRUE(closed->Sent().empty());
  EXPECT_EQ(ctx.sendQueue.Size(), 0u);
  EXPECT_EQ(ctx.model.ModelInt({1, 14}), 77);
  EXPECT_EQ(ctx.model.WireWord(*FindParam(1, 16)), EncodeHundredths(33));
}

struct NetFixture : ::testing::Test {
  NetFixture() : ctx(LinkTiming{}.Scaled(0.005)) {
    ctx.linkKind = LinkKind::Network;
    ctx.SetTransport(net);
  }
  DspContext ctx;
  std::shared_ptr<RecordingTransport> net = std::make_shared<RecordingTransport>(LinkKind::Network);
};

TEST_F(NetFixture, QueuedWritesOfOneKeyCoalesceToTheLastValue) {
  SetParameter(ctx, 1, 16, 5);
  // Ten writes to 1,14 collapse into one entry that keeps the position of the first write and the
  // value 100 of the last, which leaves three entries.
  for (int v = 1; v <= 10; ++v) SetParameter(ctx, 1, 14, v * 10);
  SetParameter(ctx, 1, 17, 0);
  EXPECT_TRUE(net->Sent().empty());  // the writer thread sends; nothing synchronous
  ASSERT_EQ(ctx.sendQueue.Size(), 3u);
  auto first = ctx.sendQueue.PopFront();
  auto second = ctx.sendQueue.PopFront();
  EXPECT_EQ(HexBytes(first->Bytes()), NetWrite(1, 16, 5));
  EXPECT_EQ(HexBytes(second->Bytes()), NetWrite(1, 14, 100));  // the last value, in first's place
  EXPECT_EQ(HexBytes(second->key), "81 09 00 01 0E 00");
}

TEST_F(NetFixture, WithoutCoalescingBothWritesStayInOrder) {
  // Both entries stay in push order, while the model holds only the last value.
  ctx.coalesceWrites = false;
  SetParameter(ctx, 1, 14, 10);
  SetParameter(ctx, 1, 14, 20);
  ASSERT_EQ(ctx.sendQueue.Size(), 2u);
  EXPECT_EQ(ctx.model.ModelInt({1, 14}), 20);
  EXPECT_EQ(HexBytes(ctx.sendQueue.PopFront()->Bytes()), NetWrite(1, 14, 10));
  EXPECT_EQ(HexBytes(ctx.sendQueue.PopFront()->Bytes()), NetWrite(1, 14, 20));
}

TEST_F(NetFixture, APushNeverReplacesTheEntryBeingSent) {
  SetParameter(ctx, 1, 14, 10);
  // An entry already popped is not changed by a later push; the new value is queued as a fresh
  // entry.
  auto inFlight = ctx.sendQueue.PopFront();  // the writer took it
  SetParameter(ctx, 1, 14, 20);
  EXPECT_EQ(HexBytes(inFlight->Bytes()), NetWrite(1, 14, 10));
  ASSERT_EQ(ctx.sendQueue.Size(), 1u);
  EXPECT_EQ(HexBytes(ctx.sendQueue.PopFront()->Bytes()), NetWrite(1, 14, 20));
}

TEST_F(NetFixture, SequencesSendSynchronouslyWithThePrefix) {
  ctx.queueMode = false;
  DebugLines debug;
  debug.Attach(ctx);
  SendCommand(ctx, {0x80, -1});
  // The first command leaves at once because the event starts signalled, and the second times out
  // and is sent anyway. On the network a Z-Wave packet uses the prefix 0x80 and does not wait.
  SendCommand(ctx, {0x7F, -1});  // unanswered: waits, logs, sends anyway
  const uint8_t ack[1] = {0x06};
  SendZWave(ctx, ack);
  const auto sent = net->Sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], "81 80");
  EXPECT_EQ(sent[1], "81 7F");
  EXPECT_EQ(sent[2], "80 06");
  ASSERT_EQ(debug.Get().size(), 1u);
  EXPECT_EQ(debug.Get()[0], "NetSendSync WaitObject Time Out \r\n ");
  EXPECT_EQ(ctx.sendQueue.Size(), 0u);
}

TEST(SendQueue, RefusesOversizedPacketsAndTracksItsPeak) {
  SendQueue q;
  std::vector<uint8_t> big(67, 1);
  // A packet longer than 66 bytes is refused.
  EXPECT_FALSE(q.Push(big, true));
  big.resize(66);
  EXPECT_TRUE(q.Push(big, true));
  const uint8_t shortPacket[2] = {0x81, 0x07};
  EXPECT_TRUE(q.Push(shortPacket, true));
  // The key is the first five bytes padded with zeros, and its sixth byte is always 00.
  EXPECT_EQ(HexBytes(q.PopFront()->key), "01 01 01 01 01 00");
  EXPECT_EQ(HexBytes(q.PopFront()->key), "81 07 00 00 00 00");
  // PeakSize is the largest count ever held. Popping an empty queue returns no value.
  EXPECT_EQ(q.PeakSize(), 2u);
  EXPECT_FALSE(q.PopFront().has_value());
}

// Writers on the window thread and a draining writer thread at once.
TEST_F(NetFixture, ConcurrentWritesAndDrainKeepTheLastValue) {
  std::atomic<bool> done{false};
  std::vector<std::string> drained;
  std::thread writer([&] {
    // The loop stops only once done is set and the queue is empty, so the final push is always
    // drained.
    while (!done.load() || ctx.sendQueue.Size() > 0)
      if (auto p = ctx.sendQueue.PopFront()) drained.push_back(HexBytes(p->Bytes()));
  });
  std::thread reader([&] {
    for (int n = 0; n < 2000; ++n) (void)ctx.model.ModelInt({1, 14});
  });
  for (int v = 0; v <= 100; ++v) SetParameter(ctx, 1, 14, v);
  done = true;
  writer.join();
  reader.join();
  ASSERT_FALSE(drained.empty());
  // Coalescing may drop middle values, but the last one drained must be 100.
  EXPECT_EQ(drained.back(), NetWrite(1, 14, 100));
}

}  // namespace
}  // namespace dsp
