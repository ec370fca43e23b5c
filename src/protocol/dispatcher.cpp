#include "protocol/dispatcher.h"

#include <algorithm>
#include <array>
#include <thread>

#include "protocol/filter_memory.h"
#include "protocol/learning.h"
#include "protocol/param_keys.h"
#include "protocol/wire.h"
#include "protocol/write_path.h"

namespace dsp {
namespace {

constexpr int kPitchBias = 5;
constexpr size_t kArgs = 2;  // arguments start after the prefix byte and the reply code

// The packet as the handlers see it: bounded reads only.
struct Reply {
  const uint8_t* bytes;
  size_t length;

  bool Has(size_t index) const { return index < length; }
  uint8_t At(size_t index) const { return Has(index) ? bytes[index] : 0; }
  // Up to count bytes from index, never past the end of the packet.
  std::span<const uint8_t> From(size_t index, size_t count) const {
    if (index >= length) return {};
    return {bytes + index, std::min(count, length - index)};
  }
};

// Copies a zero-terminated text of at most fieldSize characters from byte 2 on.
std::string ReadText(const Reply& r, size_t fieldSize) {
  const auto raw = r.From(kArgs, std::min(kMaxIdentityText, fieldSize));
  const auto end = std::find(raw.begin(), raw.end(), uint8_t{0});
  return std::string(raw.begin(), end);
}

void OnError(DspContext& ctx, const Reply& r) {
  const uint8_t code = r.At(2);
  if (code == 0) return;
  // One report per run: a processor that refuses a stream of writes must not bury the user in
  // boxes.
  ctx.replies.Refused({code, r.At(3), r.At(4)});
  if (ctx.processorErrorShown.exchange(true)) return;
  ctx.Events().ProcessorError(code, r.At(3), r.At(4));
}

void OnStatus(DspContext& ctx, const Reply& r) {
  const auto bytes = r.From(kArgs, kStatusBlockSize);
  ctx.status.Update([&](StatusBlock& s) { std::copy(bytes.begin(), bytes.end(), s.begin()); });
  if (r.Has(9)) ctx.model.SetModelValue(key::kPitch, ModelCell::Int((r.At(9) >> 4) - kPitchBias));
}

void OnParamWritten(DspContext& ctx, const Reply&) {
  // The first edit since a save, load or read shows the unsaved marker.
  if (!ctx.parametersChanged.exchange(true)) ctx.Events().StateChanged();
}

void OnZWave(DspContext& ctx, const Reply& r) {
  // The processor relays frames of its Z-Wave controller; each one that is not itself an
  // acknowledgement gets one, or the controller repeats it.
  if (!r.Has(3) || r.At(3) == kZWaveAck) return;
  const uint8_t ack[] = {kZWaveAck};
  SendZWave(ctx, ack);
  std::this_thread::sleep_for(ctx.timing.sleep20);
}

void OnMode(DspContext& ctx, const Reply& r) {
  // A slot number outside M1..M4 would index past the console's slot tables.
  if (!r.Has(2) || r.At(2) >= 4) return;
  if (ctx.currentMode.exchange(r.At(2)) != r.At(2)) ctx.Events().StateChanged();
}

void OnVersion(DspContext& ctx, const Reply& r) {
  // The long form carries the input-board description in bytes 4..9; only a packet that really
  // holds all six bytes counts as the long form.
  std::array<uint8_t, 6> board{};
  if (r.length >= 10) std::copy_n(r.bytes + 4, board.size(), board.begin());
  const int version = r.At(2);
  ctx.identity.Update([&](Identity& id) {
    id.commandVersion = version;
    id.inputBoard = board;
  });
}

void OnModelName(DspContext& ctx, const Reply& r) {
  const std::string text = ReadText(r, kModelNameMax);
  ctx.identity.Update([&](Identity& id) { id.modelName = text; });
}

void OnMcuDate(DspContext& ctx, const Reply& r) {
  const std::string text = ReadText(r, kDateMax);
  ctx.identity.Update([&](Identity& id) { id.mcuDate = text; });
}

void OnDspDate(DspContext& ctx, const Reply& r) {
  const std::string text = ReadText(r, kDateMax);
  ctx.identity.Update([&](Identity& id) { id.dspDate = text; });
}

void OnFilterBlock(DspContext& ctx, const Reply& r) {
  if (!r.Has(4)) return;
  const size_t offset = ReadBe16(r.bytes + 2);
  const auto data = r.From(5, r.At(4));
  if (offset < kBandRecordsEnd) {
    // FF FF at the start of a band block means "every band record is empty".
    if (r.length >= 7 && r.At(5) == 0xFF && r.At(6) == 0xFF) {
      ctx.model.ClearBandRecords();
    } else {
      ctx.model.WriteFilter(offset, data);
    }
  } else if (offset == kRoomLevelsOffset || offset == kMaxBassLevelOffset) {
    ctx.model.WriteFilter(offset, data);
  } else if (offset == kRoomSettingsOffset) {
    ctx.model.WriteFilter(offset, data);
    ctx.RunRoomSettingsHook();
  }
}

void OnImageBlock(DspContext& ctx, const Reply& r) {
  if (!r.Has(4)) return;
  const size_t offset = ReadBe16(r.bytes + 2);
  if (offset >= kImageSize) return;
  const auto data = r.From(5, r.At(4));
  ctx.model.WriteImage(offset, data);  // clipped at the end of the image
  // A block counts for a full read only when it is one of the read's own and came back whole.
  const int block = static_cast<int>(offset) / kImageBlockSize;
  if (offset % kImageBlockSize == 0 && data.size() == static_cast<size_t>(ImageBlockLength(block)))
    ctx.replies.ImageBlockArrived(block);
}

void OnLearnedKey(DspContext& ctx, const Reply& r) {
  if (!r.Has(2)) return;
  // The user gave up on this key; the processor reported it all the same.
  if (!LearnedKeyWanted(ctx)) return;
  const uint8_t slot = r.At(3), code = r.At(4);
  ctx.learnedKeys.Update([&](LearnedKeyTable& t) {
    t[0] = r.At(2);
    if (r.Has(4) && slot < kLearnedKeyTableSize) t[slot] = code;
  });
  ctx.Events().Send(ConsoleMessage::LearnedKey, code);
}

void OnLearnedKeys(DspContext& ctx, const Reply& r) {
  const auto bytes = r.From(kArgs, 16);
  ctx.learnedKeys.Update(
      [&](LearnedKeyTable& t) { std::copy(bytes.begin(), bytes.end(), t.begin()); });
}

void OnMachineSettings(DspContext& ctx, const Reply& r) {
  const auto bytes = r.From(kArgs, kMachineSettingsSize);
  ctx.machineSettings.Update([&](MachineSettings& m) {
    std::copy(bytes.begin(), bytes.end(), m.processor.begin());
    std::copy(bytes.begin(), bytes.end(), m.edit.begin());
  });
}

void OnNothing(DspContext&, const Reply&) {}

struct Handler {
  uint8_t code;
  void (*apply)(DspContext&, const Reply&);
};

// In the order the codes are tested. 05 and 06 are handled before the table: they release the
// reply event first and end with the full read.
constexpr Handler kHandlers[] = {
    {reply::kError, OnError},
    {reply::kStatus, OnStatus},
    {reply::kParamWritten, OnParamWritten},
    {reply::kZWave, OnZWave},
    {reply::kMode, OnMode},
    {reply::kVersion, OnVersion},
    {reply::kModelName, OnModelName},
    {reply::kMcuDate, OnMcuDate},
    {reply::kDspDate, OnDspDate},
    {reply::kFilterBlock, OnFilterBlock},
    {reply::kImageBlock, OnImageBlock},
    {reply::kImageWritten, OnNothing},
    {reply::kImageWriteEnded, OnNothing},
    {reply::kLearnedKey, OnLearnedKey},
    {reply::kLearnedKeys, OnLearnedKeys},
    {reply::kMachineSettings, OnMachineSettings},
};

constexpr std::array<std::string_view, 9> kInputFormats = {
    "STEREO", "AC3", "DTS", "DTS-CD", "E-AC3", "DOLBY-HD", "DTS-HR", "DTS-HD", "LPCM MultiCh"};

}  // namespace

void DispatchReply(DspContext& ctx, const uint8_t* packet, size_t length) {
  if (!packet || length < 2) {
    ctx.replyEvent.Set();
    return;
  }
  ctx.repliesDispatched.fetch_add(1);
  const Reply r{packet, length};
  const uint8_t code = packet[1];
  if (code == reply::kSlotLoaded || code == reply::kFactoryRecalled) {
    ctx.replies.Count(code);
    ctx.replyEvent.Set();
    ctx.Debug("Start thread:SynchronizeData\n");
    ctx.RunDelayedFullReadHook();
    return;
  }
  for (const Handler& h : kHandlers) {
    if (h.code != code) continue;
    h.apply(ctx, r);
    break;
  }
  // Counted once its contents are stored: whoever sees the count sees what the reply carried.
  ctx.replies.Count(code);
  ctx.replyEvent.Set();
}

std::string_view InputFormatName(int code) {
  if (code < 0 || code >= static_cast<int>(kInputFormats.size())) return {};
  return kInputFormats[static_cast<size_t>(code)];
}

}  // namespace dsp
