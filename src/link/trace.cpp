/*
 * Turns recorded frames into one-line descriptions for a trace. DescribeFrame unwraps a TCP frame
 * (start byte, length, check byte), then passes received packets to Reply and sent ones to
 * Command, or shows raw bytes for a Z-Wave send. Parameter writes are looked up in the parameter
 * table, so the text shows the name and decoded value and the name is also returned for filtering.
 * TraceLine puts the time in seconds, the direction and the link in front of the text.
 */
#include "link/trace.h"

#include <cstdio>
#include <span>

#include "link/frame_assembler.h"
#include "protocol/dispatcher.h"
#include "protocol/filter_memory.h"
#include "protocol/param_table.h"
#include "protocol/write_path.h"

namespace dsp {

namespace {

using Bytes = std::span<const uint8_t>;

// Only the low byte is printed: 0x1AB gives "AB".
std::string Hex2(unsigned v) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", v & 0xFF);
  return text;
}

// Only the low two bits of the first argument count: 0 gives M1, 3 gives M4, 6 gives M3.
std::string Slot(Bytes args) {
  if (args.empty()) return "M?";
  // Appended rather than "M" + ...: GCC 12 at -O3 warns (-Wrestrict) inside the string insert.
  std::string text = "M";
  text += std::to_string((args[0] & 0x03) + 1);
  return text;
}

// "block 3 (offset 168, 56 bytes)" for 30/31 hi lo L; filter memory without the block number.
std::string Block(Bytes args, bool image) {
  // Needs the big-endian offset in args 0 and 1 and the length in args 2; an image offset that is
  // not a whole number of blocks is shown without a block number.
  if (args.size() < 3) return "(too short)";
  const unsigned offset = ReadBe16(args.data());
  std::string text;
  if (image && offset % kImageBlockSize == 0)
    text = "block " + std::to_string(offset / kImageBlockSize) + " ";
  return text + "(offset " + std::to_string(offset) + ", " + std::to_string(args[2]) + " bytes)";
}

// Stops at the first zero byte; the bytes are copied as characters without any escaping.
std::string Text(Bytes args) {
  std::string text;
  for (uint8_t b : args) {
    if (b == 0) break;
    text += static_cast<char>(b);
  }
  return "\"" + text + "\"";
}

// Empty for Special, which ParameterWrite takes as the cue to show the raw words in hex.
std::string WordValue(const ParamRow& row, uint32_t word) {
  switch (row.kind) {
    case ParamKind::Hundredths:
      return std::to_string(DecodeHundredths(word));
    case ParamKind::Byte:
      return std::to_string(DecodeByte(word));
    case ParamKind::TenThousandths:
      return std::to_string(DecodeTenThousandths(word));
    case ParamKind::Float: {
      char text[32];
      std::snprintf(text, sizeof text, "%g", BitsFloat(word));
      return text;
    }
    case ParamKind::DelayMs: {
      char text[32];
      std::snprintf(text, sizeof text, "%g ms", DecodeDelayMs(word));
      return text;
    }
    case ParamKind::Special:
      break;
  }
  return {};
}

// 09 00 G I COUNT WORDS...
FrameMeaning ParameterWrite(Bytes args) {
  if (args.size() < 4) return {"parameter write (too short)", {}};
  // args 1 and 2 are group and index; args 0 is not looked at.
  const ParamKey key{args[1], args[2]};
  // The declared count is capped by the words actually present: count 3 with 6 bytes after the
  // header gives 1 word.
  const size_t count = std::min<size_t>(args[3], (args.size() - 4) / 4);
  const std::string keyText = std::to_string(key.group) + "." + std::to_string(key.index);
  const ParamRow* row = FindParam(key);
  std::string value;
  // A decoded value only for a known, non-special row with exactly one word; otherwise every word
  // is shown as eight hex digits, and a count of zero leaves the value empty.
  if (row && count == 1 && row->kind != ParamKind::Special)
    value = WordValue(*row, ReadBe32(args.data() + 4));
  if (value.empty()) {
    for (size_t n = 0; n < count; ++n) {
      if (n) value += ' ';
      for (int b = 0; b < 4; ++b) value += Hex2(args[4 + 4 * n + static_cast<size_t>(b)]);
    }
  }
  if (!row) return {"set " + keyText + " (not in the table) = " + value, {}};
  return {"set " + row->name + " (" + keyText + ") = " + value, row->name};
}

std::string HexAll(Bytes args) {
  std::string text;
  for (uint8_t b : args) {
    if (!text.empty()) text += ' ';
    text += Hex2(b);
  }
  return text;
}

FrameMeaning Command(Bytes c) {
  if (c.empty()) return {"empty command", {}};
  // c starts past the first packet byte, so c[0] is the command code and args its payload; an
  // unknown code is shown as its hex value.
  const Bytes args = c.subspan(1);
  switch (c[0]) {
    case cmd::kSelectSlot:
      return {"select mode " + Slot(args), {}};
    case cmd::kStoreSlot:
      return {"store into mode " + Slot(args), {}};
    case cmd::kLoadSlot:
      return {"load mode " + Slot(args), {}};
    case cmd::kFactorySlot:
      return {"factory recall of mode " + Slot(args), {}};
    case cmd::kAskMode:
      return {"ask current mode", {}};
    case cmd::kParamWrite:
      return ParameterWrite(args);
    case cmd::kAskStatus:
      return {"ask status", {}};
    case cmd::kZWave:
      return {"Z-Wave bytes " + HexAll(args), {}};
    case cmd::kImageRead:
      return {"read image " + Block(args, true), {}};
    case cmd::kImageWrite:
      return {"write image " + Block(args, true), {}};
    case cmd::kImageWriteEnd:
      return {"end of image write", {}};
    case cmd::kLearnKey:
      return {"learn key " + (args.empty() ? std::string("?") : std::to_string(args[0])), {}};
    case cmd::kStopLearning:
      return {"stop learning", {}};
    case cmd::kAskLearnedKeys:
      return {"ask learned keys", {}};
    case cmd::kWriteLearnedKeys:
      // Long payloads are cut to their first bytes (30 here, 14 and 16 elsewhere) to keep the line
      // short.
      return {"write learned keys " + HexAll(args.first(std::min<size_t>(args.size(), 30))), {}};
    case cmd::kReset:
      return {"machine reset", {}};
    case cmd::kAskDspDate:
      return {"ask DSP date", {}};
    case cmd::kAskVersion:
      return {"ask command version", {}};
    case cmd::kAskModel:
      return {"ask model name", {}};
    case cmd::kAskMcuDate:
      return {"ask MCU date", {}};
    case cmd::kMemoryWrite:
      return {"write filter memory " + Block(args, false), {}};
    case cmd::kGoodbye:
      return {"goodbye", {}};
    case cmd::kWriteMachineSettings:
      return {"write machine settings " + HexAll(args.first(std::min<size_t>(args.size(), 14))),
              {}};
    case cmd::kAskMachineSettings:
      return {"ask machine settings", {}};
    default:
      return {"command " + Hex2(c[0]), {}};
  }
}

FrameMeaning Reply(Bytes p) {
  if (p.size() < 2) return {"empty reply", {}};
  const Bytes args = p.subspan(2);
  switch (p[1]) {
    case reply::kError:
      // args 0 is the error code, args 1 and 2 the command it refers to; code 00 is shown as no
      // error.
      if (args.size() < 3) return {"error reply (too short)", {}};
      if (args[0] == 0) return {"error reply 00 (no error)", {}};
      return {"ERROR 0x" + Hex2(args[0]) + " on command " + Hex2(args[1]) + " " + Hex2(args[2]),
              {}};
    case reply::kStatus:
      return {"status", {}};
    case reply::kParamWritten:
      return {"parameter write acknowledged", {}};
    case reply::kZWave:
      return {"Z-Wave frame", {}};
    case reply::kMode:
      return {"current mode " + Slot(args), {}};
    case reply::kSlotLoaded:
      return {"the processor loaded a mode", {}};
    case reply::kFactoryRecalled:
      return {"the processor recalled a factory setting", {}};
    case reply::kVersion:
      return {"command version " + (args.empty() ? std::string("?") : std::to_string(args[0])), {}};
    case reply::kModelName:
      return {"model name " + Text(args), {}};
    case reply::kMcuDate:
      return {"MCU date " + Text(args), {}};
    case reply::kDspDate:
      return {"DSP date " + Text(args), {}};
    case reply::kFilterBlock:
      return {"filter-memory block " + Block(args, false), {}};
    case reply::kImageBlock:
      return {"image " + Block(args, true), {}};
    case reply::kImageWritten:
      return {"image block written", {}};
    case reply::kImageWriteEnded:
      return {"image write ended", {}};
    case reply::kLearnedKey:
      if (args.size() < 3) return {"learned key (too short)", {}};
      // The slot and code come from args 1 and 2; args 0 is skipped.
      return {"learned key slot " + std::to_string(args[1]) + " code " + Hex2(args[2]), {}};
    case reply::kLearnedKeys:
      return {"learned keys " + HexAll(args.first(std::min<size_t>(args.size(), 16))), {}};
    case reply::kMachineSettings:
      return {"machine settings " + HexAll(args.first(std::min<size_t>(args.size(), 14))), {}};
    default:
      return {"reply " + Hex2(p[1]), {}};
  }
}

}  // namespace

FrameMeaning DescribeFrame(const RecordedFrame& f) {
  Bytes packet = f.bytes;
  if (f.kind == LinkKind::Network) {
    // 55 L packet check
    const Bytes b = f.bytes;
    // A TCP frame is start byte, length L, then L bytes ending in the check: 55 03 X Y C has size
    // 5 = 3 + 2.
    if (b.size() < 3 || b[0] != kFrameStart || b[1] + 2u != b.size())
      return {"not a frame: " + HexAll(b), {}};
    // The check is computed over the length byte and the packet (03 X Y in the example) and
    // compared with the last byte.
    if (FrameCheck(b.subspan(1, b.size() - 2)) != b.back()) return {"BAD CHECK BYTE", {}};
    // Leaves the packet without start, length and check: X Y in the example; a USB frame is taken
    // whole.
    packet = b.subspan(2, b.size() - 3);
  }
  if (packet.empty()) return {"empty", {}};
  if (f.direction == FrameDirection::Rx) return Reply(packet);
  // Only TCP sends carry the Z-Wave prefix; everything else skips its first byte on the way to
  // Command.
  if (f.kind == LinkKind::Network && packet[0] == kNetZWavePrefix)
    return {"Z-Wave bytes " + HexAll(packet.subspan(1)), {}};
  return Command(packet.subspan(1));
}

std::string TraceLine(const RecordedFrame& f, const FrameMeaning& meaning) {
  char head[48];
  // Microseconds split into whole seconds and a six-digit fraction: 12345 gives "0.012345".
  std::snprintf(head, sizeof head, "%lld.%06lld %s %s ", static_cast<long long>(f.micros / 1000000),
                static_cast<long long>(f.micros % 1000000),
                f.direction == FrameDirection::Tx ? "TX" : "RX",
                f.kind == LinkKind::Usb ? "USB" : "TCP");
  return head + meaning.text;
}

}  // namespace dsp
