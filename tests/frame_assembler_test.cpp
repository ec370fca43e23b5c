/*
 * Checks the framing layer. FramePacket wraps a packet as a start byte 0x55, a length byte, the
 * packet and a check byte. FrameAssembler takes the received byte stream in chunks of any size and
 * reports what it finds to a FrameSink. The Recorder sink turns each callback into a short string,
 * so a test can compare the whole sequence of events, and Buffered() shows how many bytes wait for
 * a later chunk. Each case uses a fresh assembler, because bytes left from one Feed carry over to
 * the next.
 */
#include "link/frame_assembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "protocol/wire.h"

namespace dsp {
namespace {

using Bytes = std::vector<uint8_t>;

// Logs every sink callback in arrival order, so one vector comparison checks both which events
// came and their order.
struct Recorder final : FrameSink {
  void Heartbeat() override { events.push_back("HB"); }
  void HostBusy() override { events.push_back("BUSY"); }
  // A frame's payload is logged as hex after "F ", so an empty payload logs as "F " with nothing
  // after it.
  void Frame(std::span<const uint8_t> p) override { events.push_back("F " + HexBytes(p)); }
  void BadCheck() override { events.push_back("BAD"); }
  void SeveralFrames() override { events.push_back("MANY"); }
  std::vector<std::string> events;
};

Bytes Text(std::string_view s) {
  return Bytes(s.begin(), s.end());
}
// Joins the parts in the order given, which is how tests build one chunk holding several frames or
// texts.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes Frame(Bytes packet) {
  return FramePacket(packet);
}

TEST(FramePacket, LayoutAndCheckByte) {
  // The length byte counts the packet plus the check byte: two packet bytes give 03. The check
  // byte makes the XOR of the length, the packet and the check come to FF. Here 03^81^07 = 85, and
  // 85^7A = FF.
  EXPECT_EQ(HexBytes(Frame({0x81, 0x07})), "55 03 81 07 7A");
  EXPECT_EQ(HexBytes(Frame({0x81, 0x09, 0x00, 0x01, 0x0E, 0x01, 0x3F, 0x00, 0x00, 0x02})),
            "55 0B 81 09 00 01 0E 01 3F 00 00 02 4F");
  // The three extra bytes are the start, length and check bytes; a packet one byte over the limit
  // gives an empty result, not a frame.
  EXPECT_EQ(Frame(Bytes(kMaxFramedPacket)).size(), kMaxFramedPacket + 3);
  EXPECT_TRUE(Frame(Bytes(kMaxFramedPacket + 1)).empty());
}

TEST(FrameAssembler, ChunkRules) {
  const Bytes mode = Frame({0x01, 0x07, 0x02});
  const Bytes ver = Frame({0x01, 0x7F, 0x14});
  Bytes badCheck = mode;
  // Flipping the lowest bit of the check byte leaves the framing intact but breaks the XOR rule,
  // so only the check fails.
  badCheck.back() ^= 0x01;
  // A frame whose payload happens to spell the heartbeat.
  const Bytes longer = Frame({0x01, 0x92, 1, 2, 3, 4, 5, 6, 7, 8});
  const Bytes hbInside = Frame({0x01, '$', 'H', 'B', '$'});
  // Each case gives the chunks fed in order, the events expected and the bytes still buffered
  // afterwards. In these cases MANY follows only a chunk that carried bytes past the end of a
  // frame.
  struct Case {
    const char* name;
    std::vector<Bytes> chunks;
    std::vector<std::string> events;
    size_t buffered;
  } cases[] = {
      {"heartbeat alone", {Text("$HB$")}, {"HB"}, 0},
      {"heartbeat then frame", {Cat({Text("$HB$"), mode})}, {"HB", "F 01 07 02"}, 0},
      {"heartbeat inside a frame is data", {hbInside}, {"F 01 24 48 42 24"}, 0},
      {"heartbeat mid-chunk is data",
       {Cat({Bytes(longer.begin(), longer.begin() + 2), Text("$HB$")})},
       {},
       6},
      {"host busy", {Text("ISCONNECTED")}, {"BUSY"}, 0},
      {"host busy drops the chunk", {Cat({Text("ISCONNECTED"), mode})}, {"BUSY"}, 0},
      {"ten bytes of host busy are data", {Text("ISCONNECTE")}, {}, 0},
      {"two frames in one chunk", {Cat({mode, ver})}, {"F 01 07 02", "F 01 7F 14", "MANY"}, 0},
      {"split frame",
       {Bytes(ver.begin(), ver.begin() + 3), Bytes(ver.begin() + 3, ver.end())},
       {"F 01 7F 14"},
       0},
      {"split at the length byte",
       {Bytes(ver.begin(), ver.begin() + 1), Bytes(ver.begin() + 1, ver.end())},
       {"F 01 7F 14"},
       0},
      {"bad check then good frame", {Cat({badCheck, ver})}, {"BAD", "F 01 7F 14", "MANY"}, 0},
      {"frame then partial frame",
       {Cat({mode, Bytes(ver.begin(), ver.begin() + 2)})},
       {"F 01 07 02", "MANY"},
       2},
      {"stray bytes before a frame", {Cat({Bytes{0x00, 0x13}, mode})}, {"F 01 07 02"}, 0},
      {"heartbeat glued after a frame",
       {Cat({mode, Text("$HB$")})},
       {"F 01 07 02", "HB", "MANY"},
       0},
      {"empty frame", {Bytes{0x55, 0x01, 0xFE}}, {"F "}, 0},
      {"zero length byte", {Bytes{0x55, 0x00, 0x00}}, {"BAD", "MANY"}, 0},
  };
  // A new assembler and recorder per case, so a partial frame left by one case cannot complete in
  // the next.
  for (const Case& c : cases) {
    FrameAssembler a;
    Recorder r;
    for (const Bytes& chunk : c.chunks) a.Feed(chunk, r);
    EXPECT_EQ(r.events, c.events) << c.name;
    EXPECT_EQ(a.Buffered(), c.buffered) << c.name;
  }
}

TEST(FrameAssembler, LongestFrameCompletesAcrossChunksAndStraysAfterItAreSkipped) {
  FrameAssembler a;
  Recorder r;
  // A frame start that promises 255 bytes, then more than the buffer holds: the 257th byte ends
  // the frame (its check byte is wrong), the rest is no frame.
  a.Feed(Bytes{0x55, 0xFF}, r);
  // Start and length byte plus 200 data bytes are all held: the frame still needs 55 more bytes.
  a.Feed(Bytes(200, 0x11), r);
  EXPECT_EQ(a.Buffered(), 202u);
  // Bytes 203 to 257 finish the frame. Its check is wrong, so it gives BAD, and the 5 bytes after
  // it contain no 0x55 and are dropped, which leaves nothing buffered.
  a.Feed(Cat({Bytes(60, 0x22)}), r);
  EXPECT_EQ(r.events, (std::vector<std::string>{"BAD", "MANY"}));
  EXPECT_EQ(a.Buffered(), 0u);
  // A good frame right after shows the assembler is back in its normal state once the long frame
  // has ended.
  a.Feed(Frame({0x01, 0x09}), r);
  EXPECT_EQ(r.events.back(), "F 01 09");
  EXPECT_EQ(a.Buffered(), 0u);
}

// Replies as a full read sees them: long image blocks between short answers. However TCP cuts
// the stream, every frame comes out once and in order.
TEST(FrameAssembler, NoFrameIsLostWhereverTheStreamIsCut) {
  std::vector<Bytes> packets;
  std::vector<std::string> expected;
  for (int i = 0; i < 12; ++i) {
    Bytes packet{0x01, 0x30, static_cast<uint8_t>(i)};
    // Packets rotate through 3, 60 and 240 bytes, and each starts with its index and is filled
    // with a different byte. A frame lost or repeated anywhere would therefore show in the
    // comparison.
    packet.resize(i % 3 == 0 ? 3 : (i % 3 == 1 ? 60 : 240), static_cast<uint8_t>(0x40 + i));
    packets.push_back(packet);
    expected.push_back("F " + HexBytes(packet));
  }
  Bytes stream;
  // The frames are joined back to back into one stream, which every cutting below replays from the
  // start.
  for (const Bytes& p : packets) stream = Cat({stream, Frame(p)});

  // Regular cuts of every size up to two chunks, then cuts at pseudo-random places.
  std::vector<std::vector<size_t>> cuttings;
  // Each regular cutting has size pieces; the last one is clipped to the stream's end by the min
  // below.
  for (size_t size = 1; size <= 2 * kReceiveChunk; ++size) {
    std::vector<size_t> sizes;
    for (size_t at = 0; at < stream.size(); at += size) sizes.push_back(size);
    cuttings.push_back(sizes);
  }
  uint32_t seed = 12345;
  for (int run = 0; run < 200; ++run) {
    std::vector<size_t> sizes;
    for (size_t at = 0; at < stream.size();) {
      // A fixed seed with a linear congruential step gives the same pieces on every run. Dropping
      // the low 8 bits before the modulo avoids the short cycles of the low bits; piece sizes run
      // from 1 to kReceiveChunk.
      seed = seed * 1103515245u + 12345u;
      const size_t size = 1 + (seed >> 8) % kReceiveChunk;
      sizes.push_back(size);
      at += size;
    }
    cuttings.push_back(sizes);
  }
  for (const auto& sizes : cuttings) {
    FrameAssembler a;
    Recorder r;
    size_t at = 0;
    for (size_t size : sizes) {
      const size_t n = std::min(size, stream.size() - at);
      a.Feed(std::span(stream).subspan(at, n), r);
      at += n;
    }
    std::vector<std::string> frames;
    // Only frame events are compared: BAD, MANY and the like depend on where the cuts fall, but
    // the frames must not.
    std::copy_if(r.events.begin(), r.events.end(), std::back_inserter(frames),
                 [](const std::string& e) { return e.starts_with("F "); });
    // ASSERT stops at the first cutting that fails, and the message names the size of its first
    // piece to tell the cuttings apart.
    ASSERT_EQ(frames, expected) << "first piece " << sizes.front() << " bytes";
    EXPECT_EQ(a.Buffered(), 0u);
  }
}

TEST(FrameAssembler, LongInputIsFedInReceiveSizedChunks) {
  FrameAssembler a;
  Recorder r;
  Bytes stream;
  for (int n = 0; n < 100; ++n) stream = Cat({stream, Frame({0x01, 0x09})});
  a.Feed(stream, r);
  // 100 five-byte frames in one 500-byte Feed; only the number of frames is checked, so any MANY
  // events do not matter.
  EXPECT_EQ(std::count(r.events.begin(), r.events.end(), "F 01 09"), 100);
}

}  // namespace
}  // namespace dsp
