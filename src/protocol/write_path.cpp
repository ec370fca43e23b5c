/*
 * Builds every command the console sends to the processor and passes it through one routing step.
 * The parameter setters convert a value to the row's wire unit, update the model and the stored
 * record, note the write in history, and then frame a 09 command. The raw writers skip the
 * conversion. Every framed command goes through SendPacket, which adds the network prefix, and
 * then through Route, which chooses USB, the network queue or a direct network write from
 * ctx.linkKind and ctx.queueMode. A parameter or memory write made while no link is open sets
 * ctx.unsentEdits.
 */
#include "protocol/write_path.h"

#include <algorithm>
#include <array>
#include <vector>

#include "protocol/param_keys.h"

namespace dsp {
namespace {

// This is the largest command a USB report carries, and Route drops longer USB commands. A full
// parameter write of 13 values is 5 + 52 = 57 bytes, which fits.
constexpr size_t kMaxCommand = 60;

// Returns true when the reply event signals within ctx.timing.replyWait, and on timeout logs the
// given line. Route ignores the result and writes anyway, so a lost reply delays a command but
// does not block it.
bool WaitForReply(DspContext& ctx, const char* timeoutLine) {
  if (ctx.replyEvent.WaitFor(ctx.timing.replyWait)) return true;
  ctx.Debug(timeoutLine);
  return false;
}

// Routes one packet. usbBytes is what a USB report carries; netPacket the network packet with
// its prefix.
int Route(DspContext& ctx, std::span<const uint8_t> usbBytes, std::span<const uint8_t> netPacket,
          SendMode mode, Coalescing coalescing = Coalescing::Allowed) {
  // With no transport, or a closed one, nothing is sent and 0 is returned on both links.
  auto transport = ctx.Transport();
  if (!transport || !transport->IsOpen()) return 0;

  // An urgent command leaves at once; the next acknowledged one waits for its answer instead of
  // the one it overtook.
  const bool direct = ctx.linkKind.load() == LinkKind::Usb || !ctx.queueMode.load();
  if (mode == SendMode::Urgent && direct) ctx.replyEvent.Reset();
  // On USB the wait happens here, in the caller's thread, before the write, and only when the
  // transport reports that it accepts writes.
  if (ctx.linkKind.load() == LinkKind::Usb) {
    // For example, a memory write of 57 bytes (4 + 57 = 61) is dropped on USB and returns 0.
    if (usbBytes.size() > kMaxCommand) return 0;
    if (mode == SendMode::Acknowledged && transport->AcceptsWrites())
      WaitForReply(ctx, "WaitForSingleObject Time Out \r\n ");
    return transport->WritePacket(usbBytes);
  }

  // In queue mode this function never writes by itself and always returns 0.
  if (ctx.queueMode.load()) {
    if (mode == SendMode::Urgent) {
      // An urgent entry goes to the head of the queue, and the transport is told to stop waiting
      // for a reply.
      ctx.sendQueue.PushFront(netPacket);
      transport->StopWaitingForReply();
      return 0;
    }
    // The writer thread waits for the processor's answer before it sends the next entry.
    ctx.sendQueue.Push(netPacket, coalescing == Coalescing::Allowed && ctx.coalesceWrites.load());
    return 0;
  }
  // Without the queue, the network behaves like USB: an acknowledged command waits here and then
  // writes. The write's result is not passed back.
  if (mode == SendMode::Acknowledged) WaitForReply(ctx, "NetSendSync WaitObject Time Out \r\n ");
  transport->WritePacket(netPacket);
  return 0;
}

// Every edit goes out through a parameter or memory write; one made with no link open stays in
// the console alone.
void NoteEdit(DspContext& ctx) {
  if (!ctx.LinkOpen()) ctx.unsentEdits = true;
}

void SendParamWrite(DspContext& ctx, uint8_t group, uint8_t index, const uint8_t* values, int count,
                    Coalescing coalescing = Coalescing::Allowed) {
  // The edit is noted before framing, so an edit made with the link closed still marks unsent
  // edits even though Route then sends nothing.
  NoteEdit(ctx);
  std::array<uint8_t, kMaxCommand> command{};
  // At most 13 values (52 bytes) are copied, so the command never overruns its 60-byte array. Byte
  // 4 still carries count as given.
  const size_t valueBytes = static_cast<size_t>(std::clamp(count, 0, 13)) * 4;
  command[0] = cmd::kParamWrite;
  command[1] = 0x00;
  command[2] = group;
  command[3] = index;
  command[4] = static_cast<uint8_t>(count);
  std::copy_n(values, valueBytes, command.begin() + 5);
  SendPacket(ctx, std::span(command.data(), 5 + valueBytes), SendMode::Acknowledged, coalescing);
}

uint32_t EncodeForRow(DspContext& ctx, const ParamRow& row, int32_t i, float f, bool isFloat) {
  // The caller's number is converted to the unit the kind keeps.
  const int32_t asInt = isFloat ? TruncToInt(f) : i;
  const float asFloat = isFloat ? f : static_cast<float>(i);
  switch (row.kind) {
    case ParamKind::Hundredths:
      ctx.model.SetModelValue(row.key, ModelCell::Int(asInt));
      return EncodeHundredths(asInt);
    case ParamKind::Float:
      ctx.model.SetModelValue(row.key, ModelCell::Float(asFloat));
      return FloatBits(asFloat);
    case ParamKind::Byte:
      ctx.model.SetModelValue(row.key, ModelCell::Int(asInt));
      return EncodeByte(asInt);
    case ParamKind::DelayMs:
      ctx.model.SetModelValue(row.key, ModelCell::Float(asFloat));
      return EncodeDelayMs(asFloat);
    case ParamKind::TenThousandths:
      ctx.model.SetModelValue(row.key, ModelCell::Int(asInt));
      return EncodeTenThousandths(asInt);
    case ParamKind::Special:
      break;
  }
  return 0;
}

// Keys with no row, or whose row has no model, return before anything is noted or sent.
void SetParameterImpl(DspContext& ctx, int group, int index, int32_t i, float f, bool isFloat) {
  const ParamRow* row = FindParam(group, index);
  if (!row || !row->HasModel()) return;
  ctx.history.NoteParameterWrite(row->key, 1);
  uint8_t value[4];
  // The word is written big-endian, so the stored record and the sent bytes are identical.
  WriteBe32(value, EncodeForRow(ctx, *row, i, f, isFloat));
  ctx.model.StoreRecordValues(*row, value);
  SendParamWrite(ctx, row->key.group, row->key.index, value, 1);
}

}  // namespace

// Integer entry point; the float argument is unused because isFloat is false.
void SetParameter(DspContext& ctx, int group, int index, int32_t value) {
  SetParameterImpl(ctx, group, index, value, 0.0f, false);
}

// Narrowed to float first, so any precision beyond single is lost before the kind conversion.
void SetParameter(DspContext& ctx, int group, int index, double value) {
  SetParameterImpl(ctx, group, index, 0, static_cast<float>(value), true);
}

void WriteRawParameter(DspContext& ctx, uint8_t group, uint8_t index, const uint8_t* values,
                       int count, Coalescing coalescing) {
  // Clamped once here, so the history, the record and the command all see the same count. A
  // negative count becomes 0 and sends a write with no values.
  count = std::clamp(count, 0, 13);
  ctx.history.NoteParameterWrite(ParamKey{group, index}, count);
  const ParamRow* row = FindParam(ParamKey{group, index});
  // Values reach the record only when the key has a row with a wire layout. Keys without one are
  // still sent.
  if (row && row->hasWire)
    ctx.model.StoreRecordValues(*row, std::span(values, static_cast<size_t>(count) * 4));
  SendParamWrite(ctx, group, index, values, count, coalescing);
}

void WriteRawWords(DspContext& ctx, uint8_t group, uint8_t index, std::span<const uint32_t> words,
                   Coalescing coalescing) {
  // Each word becomes four big-endian bytes; for example, 0x00000007 becomes 00 00 00 07.
  std::vector<uint8_t> bytes(words.size() * 4);
  for (size_t n = 0; n < words.size(); ++n) WriteBe32(&bytes[n * 4], words[n]);
  WriteRawParameter(ctx, group, index, bytes.data(), static_cast<int>(words.size()), coalescing);
}

void WritePitch(DspContext& ctx, int pitch) {
  pitch = std::clamp(pitch, -5, 5);
  // The model is set here because WriteRawParameter only updates the record. A pitch of -2 goes
  // out as 00 00 00 03, and 9 is clamped to 5 and goes out as 10.
  ctx.model.SetModelValue(key::kPitch, ModelCell::Int(pitch));
  const uint8_t bytes[4] = {0, 0, 0, static_cast<uint8_t>(pitch + 5)};
  WriteRawParameter(ctx, key::kPitch.group, key::kPitch.index, bytes, 1);
}

void WriteMemory(DspContext& ctx, uint16_t address, uint8_t length, const uint8_t* bytes) {
  // Unlike parameter writes, this does not touch the model; only the history and the unsent-edit
  // flag change.
  ctx.history.NoteMemoryWrite(address, length);
  NoteEdit(ctx);
  std::array<uint8_t, 4 + 255> command{};
  command[0] = cmd::kMemoryWrite;
  WriteBe16(&command[1], address);
  command[3] = length;
  // length is at most 255, so 4 + 255 bytes fill the array exactly. On USB, only lengths up to 56
  // pass Route's 60-byte limit.
  std::copy_n(bytes, length, command.begin() + 4);
  SendPacket(ctx, std::span(command.data(), 4u + length), SendMode::Acknowledged);
}

void SendCommand(DspContext& ctx, std::initializer_list<int> bytes) {
  std::array<uint8_t, 8> command{};
  size_t n = 0;
  for (int b : bytes) {
    // A -1 in the first position is kept as byte 0xFF, while a later -1 ends the list. For
    // example, {0x68, 0xAA} gives two bytes. Anything past 8 values is cut.
    if (b == -1 && n > 0) break;
    if (n == command.size()) break;
    command[n++] = static_cast<uint8_t>(b);
  }
  SendPacket(ctx, std::span(command.data(), n), SendMode::Acknowledged);
}

void AskStatus(DspContext& ctx) {
  SendCommand(ctx, {cmd::kAskStatus});
}

void SendMachineReset(DspContext& ctx) {
  constexpr uint8_t kResetConfirm = 0xAA;  // guards against a stray single 68
  SendCommand(ctx, {cmd::kReset, kResetConfirm});
}

int SendPacket(DspContext& ctx, std::span<const uint8_t> command, SendMode mode,
               Coalescing coalescing) {
  // Holds the one-byte network prefix plus the longest memory write (4 + 255 bytes).
  std::array<uint8_t, 1 + 4 + 255> packet{};
  const size_t n = std::min(command.size(), packet.size() - 1);
  packet[0] = kNetCommandPrefix;
  std::copy_n(command.begin(), n, packet.begin() + 1);
  // USB gets the command without a prefix. The network gets 0x81 followed by at most 259 command
  // bytes.
  return Route(ctx, command, std::span(packet.data(), n + 1), mode, coalescing);
}

void SendZWave(DspContext& ctx, std::span<const uint8_t> bytes) {
  // 58 bytes plus the command and length bytes make exactly 60 for USB. The network form drops the
  // length byte and uses its own prefix.
  const size_t n = std::min<size_t>(bytes.size(), 58);
  std::array<uint8_t, 60> usb{};
  usb[0] = cmd::kZWave;
  usb[1] = static_cast<uint8_t>(n);
  std::copy_n(bytes.begin(), n, usb.begin() + 2);
  std::array<uint8_t, 60> net{};
  net[0] = kNetZWavePrefix;
  std::copy_n(bytes.begin(), n, net.begin() + 1);
  // Sent Plain, so it never waits for a reply, and the USB byte count is discarded.
  Route(ctx, std::span(usb.data(), n + 2), std::span(net.data(), n + 1), SendMode::Plain);
}

}  // namespace dsp
