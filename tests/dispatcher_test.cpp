/*
 * Checks that DispatchReply turns each processor reply (a 0x81 prefix byte, a reply code, then
 * arguments) into state on a DspContext: error reports, the status block, the mode slot, identity
 * texts, filter memory, the device image, learned keys and machine settings. The fixture gives the
 * context an ErrorEvents recorder, and every Dispatch also checks that the reply event is set
 * afterwards. Many cases sit just inside and just outside a table's end, so they pin down which
 * writes are stored, which are clipped and which are dropped.
 */
#include "protocol/dispatcher.h"

#include <gtest/gtest.h>

#include <vector>

#include "protocol/write_path.h"
#include "test_support.h"

namespace dsp {
namespace {

using Bytes = std::vector<uint8_t>;

// Keeps each sent console message with its argument and each processor error triple so the tests
// can compare them; posted messages are ignored.
class ErrorEvents final : public ConsoleEvents {
 public:
  void Post(ConsoleMessage, uintptr_t) override {}
  void Send(ConsoleMessage m, uintptr_t w) override { sent.push_back({m, w}); }
  void ProcessorError(uint8_t a, uint8_t b, uint8_t c) override { errors.push_back({a, b, c}); }
  std::vector<std::pair<ConsoleMessage, uintptr_t>> sent;
  std::vector<Bytes> errors;
};

// A processor packet as the network delivers it: prefix byte, reply code, arguments.
Bytes Reply(Bytes codeAndArgs) {
  // Prepends the prefix, so Reply({0x0A, 0x05}) becomes 81 0A 05.
  codeAndArgs.insert(codeAndArgs.begin(), 0x81);
  return codeAndArgs;
}

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() { ctx.SetEvents(&events); }
  void Dispatch(const Bytes& codeAndArgs) {
    const Bytes p = Reply(codeAndArgs);
    // Resetting first means the IsSet check below can only pass if this reply set the event, not
    // an earlier one.
    ctx.replyEvent.Reset();
    DispatchReply(ctx, p.data(), p.size());
    EXPECT_TRUE(ctx.replyEvent.IsSet()) << "every reply releases the next command";
  }
  DspContext ctx;
  ErrorEvents events;
};

// Code 0x0A carries an error triple. A zero first byte is no error, and only the first nonzero
// error is reported. A second context reports again, which shows the once-only flag is kept per
// context.
TEST_F(DispatcherTest, ErrorReplyIsReportedOncePerContext) {
  Dispatch({0x0A, 0x00, 0x09, 0x00});
  EXPECT_TRUE(events.errors.empty()) << "code 0 is not an error";
  // The 05 09 00 error is reported; the 07 31 00 that follows is not.
  Dispatch({0x0A, 0x05, 0x09, 0x00});
  Dispatch({0x0A, 0x07, 0x31, 0x00});
  ASSERT_EQ(events.errors.size(), 1u);
  EXPECT_EQ(events.errors[0], (Bytes{0x05, 0x09, 0x00}));

  DspContext other;
  ErrorEvents otherEvents;
  other.SetEvents(&otherEvents);
  const Bytes p = Reply({0x0A, 0x07, 0x31, 0x00});
  DispatchReply(other, p.data(), p.size());
  EXPECT_EQ(otherEvents.errors.size(), 1u) << "the flag belongs to one context";
}

// Code 0x0E carries a 30-byte status block. Byte 7 is stored as it is, and it also sets the pitch
// value at model key {4, 21} and selects the input format name from its low nibble. Each case
// pairs a byte 7 value with its expected pitch and name, for example 0xA4 gives pitch 5 and
// "E-AC3".
TEST_F(DispatcherTest, StatusBlockAndPitch) {
  struct Case {
    uint8_t byte7;
    int pitch;
    std::string_view format;
  } cases[] = {{0x53, 0, "DTS-CD"}, {0xA4, 5, "E-AC3"}, {0x00, -5, "STEREO"}, {0x0F, -5, ""}};
  for (const Case& c : cases) {
    Bytes r{0x0E};
    // Fills status index i with i + 1, so s[0] == 1 and s[29] == 30 show the block is stored
    // without a shift.
    for (int n = 0; n < 30; ++n) r.push_back(static_cast<uint8_t>(n + 1));
    // Index 1 + 7 because r[0] is the reply code, not a status byte.
    r[1 + 7] = c.byte7;
    Dispatch(r);
    const StatusBlock s = ctx.status.Get();
    EXPECT_EQ(s[0], 1);
    EXPECT_EQ(s[29], 30);
    EXPECT_EQ(s[7], c.byte7);
    EXPECT_EQ(ctx.model.ModelInt({4, 21}), c.pitch);
    EXPECT_EQ(InputFormatName(s[7] & 0x0F), c.format);
  }
  // A truncated status reply stores what it carries and nothing past it.
  ctx.ClearStatus();
  Dispatch({0x0E, 9, 8, 7});
  EXPECT_EQ(ctx.status.Get()[2], 7);
  EXPECT_EQ(ctx.status.Get()[3], 0);
}

TEST_F(DispatcherTest, SmallReplies) {
  // Code 0x09 only raises the parameters-changed flag.
  Dispatch({0x09});
  EXPECT_TRUE(ctx.parametersChanged);
  // Code 0x07 selects a mode slot; 0x09 is refused and the earlier slot 2 is kept.
  Dispatch({0x07, 0x02});
  EXPECT_EQ(ctx.currentMode, 2);
  Dispatch({0x07, 0x09});
  EXPECT_EQ(ctx.currentMode, 2) << "a slot past M4 is refused";
  // These codes and the empty packet change nothing checked here, but each must still set the
  // reply event inside Dispatch.
  Dispatch({0x31});
  Dispatch({0x32});
  Dispatch({0xEE, 1, 2, 3});
  Dispatch({});  // a packet without a code still counts as an answer
}

// On a network link, code 0x12 frames are answered through the send queue. The frame 01 06 queues
// nothing, while the frame starting 03 queues exactly the two bytes 80 06.
TEST_F(DispatcherTest, ZWaveFramesAreAcknowledgedUnlessThemselvesAnAck) {
  auto transport = std::make_shared<test::RecordingTransport>(LinkKind::Network);
  ctx.SetTransport(transport);
  ctx.linkKind = LinkKind::Network;
  // Scales the default link timing down to a hundredth.
  ctx.timing = LinkTiming{}.Scaled(0.01);
  Dispatch({0x12, 0x01, 0x06});
  EXPECT_EQ(ctx.sendQueue.Size(), 0u);
  Dispatch({0x12, 0x03, 0x01, 0x02, 0x03});
  // PopFront yields an empty result when nothing is queued, hence the ASSERT before Bytes() is
  // read.
  auto sent = ctx.sendQueue.PopFront();
  ASSERT_TRUE(sent);
  EXPECT_EQ(HexBytes(sent->Bytes()), "80 06");
}

// Codes 0x05 and 0x06 each start one delayed full read through the hook and log one "Start
// thread:SynchronizeData" line. The hook records whether the reply event was already set when the
// read began.
TEST_F(DispatcherTest, SlotAnnouncementStartsDelayedFullRead) {
  test::DebugLines debug;
  debug.Attach(ctx);
  int reads = 0;
  bool eventWasSet = false;
  ctx.SetDelayedFullReadHook([&] {
    ++reads;
    eventWasSet = ctx.replyEvent.IsSet();
  });
  Dispatch({0x05, 0x01});
  Dispatch({0x06, 0x02});
  EXPECT_EQ(reads, 2);
  EXPECT_TRUE(eventWasSet) << "the event is released before the read starts";
  EXPECT_EQ(debug.Get(), (std::vector<std::string>{"Start thread:SynchronizeData\n",
                                                   "Start thread:SynchronizeData\n"}));
}

// Code 0x7F: the first argument is the command version (0x14 gives 20, 0x11 gives 17). Only a zero
// byte followed by all six board bytes fills inputBoard. The context is shared across cases, so
// case three, with five board bytes, also shows that the board stored by case two is cleared. A
// bare code gives version 0.
TEST_F(DispatcherTest, VersionShortAndLongForm) {
  struct Case {
    Bytes reply;
    int version;
    std::array<uint8_t, 6> board;
  } cases[] = {
      {{0x7F, 0x14}, 20, {}},
      {{0x7F, 0x14, 0x00, 1, 2, 3, 4, 5, 6}, 20, {1, 2, 3, 4, 5, 6}},
      {{0x7F, 0x11, 0x00, 1, 2, 3, 4, 5}, 17, {}},  // board cut short: not the long form
      {{0x7F}, 0, {}},
  };
  for (const Case& c : cases) {
    Dispatch(c.reply);
    EXPECT_EQ(ctx.identity.Get().commandVersion, c.version);
    EXPECT_EQ(ctx.identity.Get().inputBoard, c.board);
  }
}

TEST_F(DispatcherTest, IdentityTexts) {
  // Builds the code, then the text bytes, then a terminating 0 unless terminate is false.
  auto text = [](uint8_t code, std::string s, bool terminate = true) {
    Bytes r{code};
    r.insert(r.end(), s.begin(), s.end());
    if (terminate) r.push_back(0);
    return r;
  };
  const std::string longText(70, 'x');
  Dispatch(text(0x80, "QM482"));
  EXPECT_EQ(ctx.identity.Get().modelName, "QM482");
  // A 70-character name keeps only its first 31 characters.
  Dispatch(text(0x80, longText));
  EXPECT_EQ(ctx.identity.Get().modelName, std::string(31, 'x'));
  Dispatch(text(0x80, "AB", false));
  EXPECT_EQ(ctx.identity.Get().modelName, "AB") << "text ends with the packet";
  // Code 0x81 fills mcuDate; code 0x7E fills dspDate, which keeps only its first 10 characters,
  // "2021-03-04".
  Dispatch(text(0x81, "2020-01-02"));
  EXPECT_EQ(ctx.identity.Get().mcuDate, "2020-01-02");
  Dispatch(text(0x7E, "2021-03-04 and more"));
  EXPECT_EQ(ctx.identity.Get().dspDate, "2021-03-04");
  // An immediate terminator empties the name that the previous reply set to "AB".
  Dispatch({0x80, 0x00});
  EXPECT_EQ(ctx.identity.Get().modelName, "");
}

// Code 0x86 writes filter memory: offset high byte, offset low byte, length, then data. For
// example, 05 6E is offset 1390, which stores the data and calls the room-settings hook once. FF
// FF at offset 0 zeroes only the band records up to kBandRecordsEnd and leaves the rest as it was.
TEST_F(DispatcherTest, FilterMemoryBlocks) {
  FilterMemory before = ctx.model.Filter();
  ASSERT_NE(before[5], 0);  // the default has band records
  int roomReads = 0;
  ctx.SetRoomSettingsHook([&] { ++roomReads; });

  Dispatch({0x86, 0x00, 0x00, 0x02, 0xFF, 0xFF});
  FilterMemory f = ctx.model.Filter();
  EXPECT_TRUE(
      std::all_of(f.begin(), f.begin() + kBandRecordsEnd, [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::equal(f.begin() + kBandRecordsEnd, f.end(), before.begin() + kBandRecordsEnd));

  Dispatch({0x86, 0x00, 0x07, 0x03, 0xA1, 0xA2, 0xA3});
  EXPECT_EQ(ctx.model.Filter()[7], 0xA1);
  EXPECT_EQ(ctx.model.Filter()[9], 0xA3);

  Dispatch({0x86, 0x05, 0x6E, 0x02, 0x11, 0x22});  // 1390: room settings
  EXPECT_EQ(ctx.model.Filter()[1390], 0x11);
  EXPECT_EQ(roomReads, 1);

  Dispatch({0x86, 0x05, 0x4E, 0x01, 0x33});  // 1358: room levels
  EXPECT_EQ(ctx.model.Filter()[1358], 0x33);

  // 0x0582 is 1410; only 12 of the 32 bytes land, ending at index 1421.
  Bytes tail{0x86, 0x05, 0x82, 0x20};  // 1410 with 32 bytes: only 12 fit
  for (int n = 0; n < 32; ++n) tail.push_back(0x77);
  Dispatch(tail);
  EXPECT_EQ(ctx.model.Filter()[1421], 0x77);

  const FilterMemory snapshot = ctx.model.Filter();
  Dispatch({0x86, 0x05, 0x78, 0x01, 0x99});  // 1400: not a block the processor sends
  Dispatch({0x86, 0xFF, 0xFF, 0x01, 0x99});
  // The length byte says 0xF0 but only one data byte follows: that byte lands at 0x10 and 0x11 is
  // untouched.
  Dispatch({0x86, 0x00, 0x10, 0xF0, 0x01});  // length claims more than the packet holds
  EXPECT_EQ(ctx.model.Filter()[0x10], 0x01);
  EXPECT_EQ(ctx.model.Filter()[0x11], snapshot[0x11]);
  // None of the dropped or clipped writes called the room hook again.
  EXPECT_EQ(roomReads, 1);
}

// Each condition of the filter-block rules from both sides: the clear needs both bytes FF and an
// offset inside the band records; every other offset is taken only where a block starts.
TEST_F(DispatcherTest, FilterBlockRulesOnBothSides) {
  // Each case gives the arguments after code 0x86 and the change expected from the default filter
  // memory.
  struct Case {
    const char* name;
    Bytes args;     // after the code: offset high, offset low, length, data
    bool clears;    // band records 0..1357 zeroed
    int writtenAt;  // where the data lands, -1 when dropped
    bool roomHook;
  } cases[] = {
      {"FF FF at offset 0 clears", {0x00, 0x00, 0x02, 0xFF, 0xFF}, true, -1, false},
      {"FF FF at 1357 still clears", {0x05, 0x4D, 0x02, 0xFF, 0xFF}, true, -1, false},
      {"a band at 255 Hz (00 FF) is data", {0x00, 0x20, 0x02, 0x00, 0xFF}, false, 0x20, false},
      {"FF 00 is data", {0x00, 0x20, 0x02, 0xFF, 0x00}, false, 0x20, false},
      {"FE FF is data", {0x00, 0x20, 0x02, 0xFE, 0xFF}, false, 0x20, false},
      {"a lone FF is data", {0x00, 0x20, 0x01, 0xFF}, false, 0x20, false},
      {"1357 is the last band byte", {0x05, 0x4D, 0x01, 0x42}, false, 1357, false},
      {"FF FF at 1358 are room levels", {0x05, 0x4E, 0x02, 0xFF, 0xFF}, false, 1358, false},
      {"1359 is dropped", {0x05, 0x4F, 0x01, 0x42}, false, -1, false},
      {"1389 is dropped", {0x05, 0x6D, 0x01, 0x42}, false, -1, false},
      {"1390 re-reads the room page", {0x05, 0x6E, 0x01, 0x42}, false, 1390, true},
      {"1391 is dropped", {0x05, 0x6F, 0x01, 0x42}, false, -1, false},
      {"1409 is dropped", {0x05, 0x81, 0x01, 0x42}, false, -1, false},
      {"1410 is the bass level", {0x05, 0x82, 0x01, 0x42}, false, 1410, false},
      {"1411 is dropped", {0x05, 0x83, 0x01, 0x42}, false, -1, false},
  };
  // A fresh context per case starts every case from the default memory, so one case's write cannot
  // hide another's.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DspContext fresh;
    int roomReads = 0;
    fresh.SetRoomSettingsHook([&] { ++roomReads; });
    FilterMemory expected = fresh.model.Filter();
    ASSERT_NE(expected[5], 0);  // the default has band records to lose
    // Builds the raw packet by hand and calls DispatchReply directly, so this loop has no
    // reply-event check.
    Bytes p{0x81, 0x86};
    p.insert(p.end(), c.args.begin(), c.args.end());
    DispatchReply(fresh, p.data(), p.size());
    if (c.clears) std::fill(expected.begin(), expected.begin() + kBandRecordsEnd, uint8_t{0});
    if (c.writtenAt >= 0)
      std::copy(c.args.begin() + 3, c.args.end(), expected.begin() + c.writtenAt);
    EXPECT_EQ(fresh.model.Filter(), expected);
    EXPECT_EQ(roomReads, c.roomHook ? 1 : 0);
  }
}

// The other conditions, each just inside and just outside.
TEST_F(DispatcherTest, RuleLimitsOnBothSides) {
  // Slot 3 is the last mode accepted; 4 leaves it at 3.
  Dispatch({0x07, 0x03});
  EXPECT_EQ(ctx.currentMode, 3) << "M4 is slot 3";
  Dispatch({0x07, 0x04});
  EXPECT_EQ(ctx.currentMode, 3) << "slot 4 does not exist";

  // Code 0x60: a byte, the key slot, then the value. Slot 0x1D (29) is stored and slot 0x1E (30)
  // is not, yet both send a message to the learning window.
  Dispatch({0x60, 0x01, 0x1D, 0x55});  // slot 29: the last one
  Dispatch({0x60, 0x01, 0x1E, 0x66});  // slot 30: past the table
  EXPECT_EQ(ctx.learnedKeys.Get()[29], 0x55);
  EXPECT_EQ(events.sent.size(), 2u) << "both still reach the learning window";

  const DeviceImage before = ctx.model.Image();
  // Code 0x30 writes the device image. Offset 0x0DBD is 3517 and is stored; 0x0DBE is 3518 and is
  // dropped whole.
  Dispatch({0x30, 0x0D, 0xBD, 0x01, 0xA5});  // 3517: the last image byte
  Dispatch({0x30, 0x0D, 0xBE, 0x01, 0xA6});  // 3518: past the image
  DeviceImage expected = before;
  expected[3517] = 0xA5;
  EXPECT_EQ(ctx.model.Image(), expected);

  auto text = [](uint8_t code, size_t n) {
    Bytes r{code};
    for (size_t i = 0; i < n; ++i) r.push_back(static_cast<uint8_t>('a' + i % 26));
    r.push_back(0);
    return r;
  };
  // 31 characters are kept whole. 32 characters keep the first 31, a to z then abcde. Dates keep
  // 10 characters, so 11 lose the last one.
  Dispatch(text(0x80, 31));
  EXPECT_EQ(ctx.identity.Get().modelName.size(), 31u) << "a full field is kept whole";
  Dispatch(text(0x80, 32));
  EXPECT_EQ(ctx.identity.Get().modelName, "abcdefghijklmnopqrstuvwxyzabcde");
  Dispatch(text(0x81, 10));
  EXPECT_EQ(ctx.identity.Get().mcuDate, "abcdefghij");
  Dispatch(text(0x7E, 11));
  EXPECT_EQ(ctx.identity.Get().dspDate, "abcdefghij");
}

// Offset 0x0D90 is 3472 and length 0x2E is 46, so the block ends exactly at 3517, which gets 0xC0
// + 45 % 16 = 0xCD.
TEST_F(DispatcherTest, ImageBlocksNeverPastTheEnd) {
  Bytes last{0x30, 0x0D, 0x90, 0x2E};
  for (int n = 0; n < 46; ++n) last.push_back(static_cast<uint8_t>(0xC0 + n % 16));
  Dispatch(last);
  DeviceImage image = ctx.model.Image();
  EXPECT_EQ(image[3472], 0xC0);
  EXPECT_EQ(image[3517], 0xC0 + 45 % 16);

  // 3500 + 18 = 3518, so bytes 3500 to 3517 take 0x5A and the other 38 are dropped.
  Bytes over{0x30, 0x0D, 0xAC, 0x38};  // 3500, 56 bytes: 18 fit
  for (int n = 0; n < 56; ++n) over.push_back(0x5A);
  Dispatch(over);
  EXPECT_EQ(ctx.model.Image()[3517], 0x5A);

  const DeviceImage snapshot = ctx.model.Image();
  Dispatch({0x30, 0x0D, 0xBE, 0x01, 0x00});  // 3518
  // Only one offset byte and no length: the image stays unchanged.
  Dispatch({0x30, 0x00});                    // no length byte
  EXPECT_EQ(ctx.model.Image(), snapshot);
}

// The second reply names slot 30, past the table, so only keys[0] takes its first argument, 0x02.
// Both replies still send a LearnedKey message with their value.
TEST_F(DispatcherTest, LearnedKeysAndMachineSettings) {
  Dispatch({0x60, 0x01, 0x03, 0x43});
  Dispatch({0x60, 0x02, 0x1E, 0x44});  // slot 30: only byte 0
  LearnedKeyTable keys = ctx.learnedKeys.Get();
  EXPECT_EQ(keys[0], 0x02);
  EXPECT_EQ(keys[3], 0x43);
  ASSERT_EQ(events.sent.size(), 2u);
  EXPECT_EQ(events.sent[0], std::make_pair(ConsoleMessage::LearnedKey, uintptr_t{0x43}));
  EXPECT_EQ(events.sent[1].second, 0x44u);

  // Code 0x62 carries 30 bytes, but only the first 16 go into the key table: keys[15] is 0x80 + 15
  // and keys[16] keeps its 0.
  Bytes table{0x62};
  for (int n = 0; n < 30; ++n) table.push_back(static_cast<uint8_t>(0x80 + n));
  Dispatch(table);
  keys = ctx.learnedKeys.Get();
  EXPECT_EQ(keys[15], 0x8F);
  EXPECT_EQ(keys[16], 0x00) << "only bytes 0..15 come from the table reply";

  // Code 0x92 fills the 14 processor machine settings, and the edit copy is set equal to them.
  Bytes settings{0x92};
  for (int n = 0; n < 14; ++n) settings.push_back(static_cast<uint8_t>(n + 1));
  Dispatch(settings);
  const MachineSettings m = ctx.machineSettings.Get();
  EXPECT_EQ(m.processor[13], 14);
  EXPECT_EQ(m.edit, m.processor);
}

}  // namespace
}  // namespace dsp
