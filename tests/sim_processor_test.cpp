/*
 * Drives the simulated processor straight through HandleCommand and compares its replies byte for
 * byte as hex, one string per call with packets joined by " | ". The cases cover identity queries,
 * factory defaults, slot store, load and factory reset, image and filter writes, the status block,
 * learn answers that arrive later through the notice sink, fault switches and the bounded command
 * log. One test also passes every reply through the console's DispatchReply, so the console's
 * image and identity can be compared with the simulator's own state.
 */
#include <gtest/gtest.h>

#include <condition_variable>

#include "protocol/dispatcher.h"
#include "protocol/wire.h"
#include "sim/processor.h"

namespace dspsim {
namespace {

using Bytes = std::vector<uint8_t>;

// An empty result means the call produced no packet at all, which the cases use for commands that
// get no answer.
std::string Hex(const Packets& packets) {
  std::string out;
  for (const Packet& p : packets) out += (out.empty() ? "" : " | ") + dsp::HexBytes(p);
  return out;
}

// Runs one command through the simulator and every reply through a console's dispatcher, as a
// transport would.
void RoundTrip(SimProcessor& sim, dsp::DspContext& ctx, Bytes command) {
  // Each reply gets a 0x81 byte inserted in front before dispatch, so the dispatcher sees a
  // prefixed packet as it would from a transport.
  for (Packet p : sim.HandleCommand(command)) {
    p.insert(p.begin(), 0x81);
    dsp::DispatchReply(ctx, p.data(), p.size());
  }
}

TEST(SimProcessor, AnswersTheIdentityQueries) {
  SimIdentity id;
  id.model = "QM482";
  id.version = 20;
  id.mcuDate = "2020-01-01";
  SimProcessor sim(id);
  // Captured before the cases so the 0x30 read can expect the image's bytes: 0D 90 is offset 3472
  // and 02 asks for two bytes, so the reply echoes the four command bytes and then image bytes
  // 3472 and 3473.
  const dsp::DeviceImage image = sim.Image();
  struct Case {
    Bytes command;
    std::string reply;
  } cases[] = {
      {{0x80}, "80 51 4D 34 38 32 00"},
      {{0x7F}, "7F 14 00"},
      {{0x81}, "81 32 30 32 30 2D 30 31 2D 30 31 00"},
      {{0x07}, "07 00"},
      {{0x30, 0x0D, 0x90, 0x02}, "30 0D 90 02 " + dsp::HexBytes(std::span(image).subspan(3472, 2))},
      {{0x32}, "32"},
      {{0x8A}, ""},
      {{0x55, 0x01}, "0A 01 55 01"},  // not a command of this processor
      {{0x30, 0x00}, "0A 01 30 00"},  // too short to act on
  };
  // As the last two cases show, an unknown command and one too short to act on both get 0A 01
  // followed by their first two bytes, while 0x8A gets no packet at all.
  for (const Case& c : cases) EXPECT_EQ(Hex(sim.HandleCommand(c.command)), c.reply);
  // One of the commands above leaves the simulator recording a goodbye.
  EXPECT_TRUE(sim.GoodbyeReceived());

  // With a board set, the 0x7F reply carries its six bytes after 14 00.
  id.board = std::array<uint8_t, 6>{1, 2, 3, 4, 5, 6};
  SimProcessor withBoard(id);
  EXPECT_EQ(Hex(withBoard.HandleCommand(Bytes{0x7F})), "7F 14 00 01 02 03 04 05 06");
}

// A simulator started without options is a processor fresh from the factory.
TEST(SimProcessor, StartsAsAFactoryFreshProcessor) {
  SimProcessor sim;
  struct Case {
    Bytes command;
    std::string reply;
  } cases[] = {
      // No start-up volumes, nothing locked, start-up mode "Auto", maximum volumes 99 (0x63).
      {{0x92}, "92 00 00 00 00 00 63 63 00 00 00 00 00 00 00"},
      {{0x80}, "80 51 4D 34 38 32 00"},                 // "QM482"
      {{0x7F}, "7F 14 00"},                             // command version 20
      {{0x81}, "81 32 30 31 36 2D 31 30 2D 30 33 00"},  // "2016-10-03"
      {{0x7E}, "7E 32 30 31 36 2D 31 31 2D 33 30 00"},  // "2016-11-30"
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(sim.HandleCommand(c.command)), c.reply);
  // Meters silent, receivers 8..15 empty, byte 7 = 0x50: stereo input (0) at pitch 0 (0 + 5);
  // chips in 16..22: microphone 1 (AK5358), output pairs 2 (CS4398), music 2 (PCM4202).
  EXPECT_EQ(dsp::HexBytes(sim.Status()),
            "00 00 00 00 00 00 00 50 00 00 00 00 00 00 00 00 "
            "01 02 02 02 02 00 02 00 00 00 00 00 00 00");
}

TEST(SimProcessor, FullReadThroughTheDispatcherMirrorsTheSimulator) {
  SimIdentity id;
  id.board = std::array<uint8_t, 6>{9, 8, 7, 6, 5, 4};
  SimProcessor sim(id);
  // Give the simulator a setting unlike the console's default.
  dsp::DeviceImage image = sim.Image();
  // Every 97th byte is flipped with 0x5A, so offsets 0, 97, 194 and so on differ from the
  // console's starting image.
  for (size_t n = 0; n < image.size(); n += 97) image[n] ^= 0x5A;
  sim.SetImage(image);
  sim.HandleCommand(Bytes{0x05, 0x00});  // slot 0 again: the image is the slot's
  // Set a second time because the slot 0 load just before puts the slot's image in place of the
  // one set above.
  sim.SetImage(image);

  dsp::DspContext ctx;
  for (uint8_t c : {0x80, 0x7F, 0x81, 0x7E, 0x07}) RoundTrip(sim, ctx, {c});
  // The first 62 reads take 56 bytes each at offsets 0, 56, ... 3416, and the last takes 46 at 62
  // × 56 = 3472, so bytes 0 through 3517 arrive in order; the offset goes out big-endian in two
  // bytes.
  for (int i = 0; i < 63; ++i) {
    const int offset = 56 * i;
    RoundTrip(sim, ctx,
              {0x30, static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset),
               static_cast<uint8_t>(i == 62 ? 46 : 56)});
  }
  RoundTrip(sim, ctx, {0x92});
  RoundTrip(sim, ctx, {0x62});
  EXPECT_EQ(ctx.model.Image(), sim.Image());
  const dsp::Identity got = ctx.identity.Get();
  EXPECT_EQ(got.modelName, "QM482");
  EXPECT_EQ(got.commandVersion, 20);
  EXPECT_EQ(got.dspDate, sim.Identity().dspDate);
  EXPECT_EQ(got.inputBoard, *id.board);
  EXPECT_EQ(ctx.machineSettings.Get().processor, sim.MachineSettings());
}

TEST(SimProcessor, WritesSlotsAndFactorySettings) {
  SimProcessor sim;
  const dsp::ParamKey volume{1, 14};
  // 09 00, group 1, index 14 (0x0E), one word, then the word 3F 00 00 02 big-endian; it is
  // acknowledged with a bare 09 and lands at ParamKey {1, 14}.
  EXPECT_EQ(Hex(sim.HandleCommand(Bytes{0x09, 0x00, 0x01, 0x0E, 0x01, 0x3F, 0x00, 0x00, 0x02})),
            "09");
  EXPECT_EQ(sim.WireWord(volume), 0x3F000002u);
  EXPECT_EQ(Hex(sim.HandleCommand(Bytes{0x04, 0x02})), "04 02");  // store in M3
  EXPECT_EQ(sim.SlotImage(2), sim.Image());
  EXPECT_EQ(Hex(sim.HandleCommand(Bytes{0x05, 0x01})), "05 01");  // load M2
  EXPECT_EQ(sim.CurrentSlot(), 1);
  // Slot 1 was never written, so loading it brings back the encoding of 55; loading slot 2 next
  // restores the stored 3F000002.
  EXPECT_EQ(sim.WireWord(volume), dsp::EncodeHundredths(55));
  EXPECT_EQ(Hex(sim.HandleCommand(Bytes{0x05, 0x02})), "05 02");
  EXPECT_EQ(sim.WireWord(volume), 0x3F000002u);
  // The factory reset of slot 2 gives that slot's factory value, 60, not the 55 found in slot 1.
  EXPECT_EQ(Hex(sim.HandleCommand(Bytes{0x06, 0x02})), "06 02");  // factory M3
  EXPECT_EQ(sim.WireWord(volume), dsp::EncodeHundredths(60));

  // Image and filter-memory writes, clipped at their ends.
  EXPECT_EQ(Hex(sim.HandleCommand(Bytes{0x31, 0x0D, 0xBC, 0x04, 1, 2, 3, 4})), "31");
  // The 0x31 write starts at 0x0DBC = 3516 with four bytes, so byte 3517 takes the second one, 2.
  EXPECT_EQ(sim.Image()[3517], 2);
  // 0x85 writes filter memory instead: offset 0x058D = 1421, three bytes, so 7 goes to 1421.
  EXPECT_EQ(Hex(sim.HandleCommand(Bytes{0x85, 0x05, 0x8D, 0x03, 7, 8, 9})), "85");
  EXPECT_EQ(sim.Filter()[1421], 7);
  EXPECT_EQ(sim.Image()[1422], sim.SlotImage(2)[1422]) << "filter writes stay in filter memory";

  Bytes keys{0x63};
  for (int n = 0; n < 30; ++n) keys.push_back(static_cast<uint8_t>(n));
  sim.HandleCommand(keys);
  // 0x63 followed by 30 bytes sets the learned keys in order, so key 29 takes the 30th byte, 29.
  EXPECT_EQ(sim.LearnedKeys()[29], 29);
}

TEST(SimProcessor, StatusMovesAndCarriesFormatAndPitch) {
  SimProcessor sim;
  // Byte 7 holds the format in its low four bits and pitch + 5 in its high four, so format 4 at
  // pitch -2 gives 0x34.
  sim.SetInputFormat(4);
  sim.SetPitch(-2);
  const Packets a = sim.HandleCommand(Bytes{0x0E});
  const Packets b = sim.HandleCommand(Bytes{0x0E});
  // One packet of 31 bytes: the echoed 0x0E, then the 30 status bytes, hence the 1 + offsets
  // below.
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(a[0].size(), 31u);
  EXPECT_NE(Bytes(a[0].begin() + 1, a[0].begin() + 7), Bytes(b[0].begin() + 1, b[0].begin() + 7));
  EXPECT_EQ(a[0][1 + 7], 0x34);
  EXPECT_NE(a[0][1 + 16], 0) << "hardware codes";

  // The console's pitch write (one value, last byte pitch + 5) is what the status reports next,
  // and it stays with the setting: loading another slot brings that slot's pitch back.
  sim.HandleCommand(Bytes{0x09, 0x00, 0x04, 0x15, 0x01, 0x00, 0x00, 0x00, 0x08});
  // The written 8 shows next as 0x84, pitch 3 (8 - 5) with format 4 kept; slot 1 then brings back
  // 0x54, pitch 0.
  EXPECT_EQ(sim.WireWord({4, 21}), 0x00000008u);
  EXPECT_EQ(sim.HandleCommand(Bytes{0x0E})[0][1 + 7], 0x84);
  sim.HandleCommand(Bytes{0x05, 0x01});
  EXPECT_EQ(sim.HandleCommand(Bytes{0x0E})[0][1 + 7], 0x54);
}

TEST(SimProcessor, LearningAnswersLaterThroughTheNoticeSink) {
  SimProcessor sim;
  sim.SetLearnDelay(std::chrono::milliseconds(5));
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<Packet> notices;
  sim.SetNoticeSink([&](const Packet& p) {
    std::lock_guard lock(mutex);
    notices.push_back(p);
    cv.notify_all();
  });
  // No direct reply; after the delay the notice echoes 60 and 01, then key 03 and the learned code
  // 0x43, which LearnedKeys then holds at index 3.
  EXPECT_TRUE(sim.HandleCommand(Bytes{0x60, 0x03}).empty());
  std::unique_lock lock(mutex);
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return !notices.empty(); }));
  EXPECT_EQ(dsp::HexBytes(notices[0]), "60 01 03 43");
  EXPECT_EQ(sim.LearnedKeys()[3], 0x43);
  // Released because PressSlot's notice goes through the same sink, which takes this mutex;
  // notices is read straight after with no wait.
  lock.unlock();

  sim.PressSlot(1, false);
  lock.lock();
  EXPECT_EQ(dsp::HexBytes(notices.back()), "05 01");
}

TEST(SimProcessor, FaultSwitches) {
  struct Case {
    SimFaults faults;
    std::string replies;  // one character per command: r reply, - none, e error
    bool silentAtEnd, closeAtEnd;
  } cases[] = {
      {{}, "rrrrrr", false, false},
      {{.dropEvery = 3}, "rr-rr-", false, false},
      {{.silentAfter = 4}, "rrrr--", true, false},
      {{.closeAfter = 2}, "rrrrrr", false, true},
      {{.errorReply = 0x21}, "eeeeee", false, false},
  };
  for (const Case& c : cases) {
    SimProcessor sim({}, c.faults);
    std::string got;
    // Six identical writes to a fresh simulator: dropEvery 3 loses the 3rd and 6th, silentAfter 4
    // answers four then nothing, closeAfter 2 answers all six yet asks for a close, and errorReply
    // turns each into an 0A packet.
    for (int n = 0; n < 6; ++n) {
      const Packets p = sim.HandleCommand(Bytes{0x09, 0x00, 0x01, 0x0E, 0x01, 0, 0, 0, 0});
      got += p.empty() ? '-' : p[0][0] == 0x0A ? 'e' : 'r';
    }
    EXPECT_EQ(got, c.replies);
    EXPECT_EQ(sim.Silent(), c.silentAtEnd);
    EXPECT_EQ(sim.ShouldClose(), c.closeAtEnd);
    // Dropped, silenced and refused commands are still received and counted, so both counts reach
    // 6 in every case.
    EXPECT_EQ(sim.ReceivedCount(), 6u);
    EXPECT_EQ(sim.CountOf(0x09), 6u);
  }
  SimProcessor refusing({}, {.errorReply = 0x21});
  // The error packet holds the configured code, then the command's first two bytes.
  EXPECT_EQ(Hex(refusing.HandleCommand(Bytes{0x09, 0x00, 0x01})), "0A 21 09 00");
  EXPECT_EQ(Hex(refusing.HandleCommand(Bytes{0x07})), "07 00") << "reads are still answered";
}

TEST(SimProcessor, CommandLogIsBounded) {
  SimProcessor sim;
  // Ten more commands than the log holds: the log keeps kCommandLogSize entries while
  // ReceivedCount counts every one.
  for (size_t n = 0; n < kCommandLogSize + 10; ++n) sim.HandleCommand(Bytes{0x0E});
  EXPECT_EQ(sim.CommandLog().size(), kCommandLogSize);
  EXPECT_EQ(sim.ReceivedCount(), kCommandLogSize + 10);
}

}  // namespace
}  // namespace dspsim
