/*
 * Keeps the surround room layout and turns speaker distances into per-output level corrections.
 * The layout and the checked Locate box live in a RoomState attached to the context behind a
 * mutex. The layout is stored as 20 bytes of filter memory at kRoomSettingsOffset: width, length,
 * then an x,y coordinate byte pair for each of the nine objects. A move updates the layout, writes
 * those bytes to the model and the device, and then recomputes the affected speaker levels. Each
 * level is stored as a float in the 32-byte levels block and also sent as a correction block to
 * its output.
 */
#include "speakers/room.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "protocol/filter_memory.h"
#include "protocol/param_keys.h"
#include "protocol/write_path.h"
#include "speakers/delay.h"

namespace dsp {
namespace {

constexpr uint32_t kRoomCoefficient3 = 0x3F7EFF25;  // 0.9960807
constexpr uint32_t kRoomCoefficient4 = 0xBFFF7EF1;  // -1.9960614
// One 4-byte float per output, in output order.
constexpr int kLevelBytes = 4 * kOutputCount;

struct RoomState {
  mutable std::mutex mutex;  // guards layout and locateBox
  // Copies of the layout are always taken under the mutex; callers work on the copy after the lock
  // is released.
  RoomLayout layout;
  int locateBox = 0;
};

RoomState& State(const DspContext& ctx) {
  return ctx.Attached<RoomState>();
}

void SetLayout(DspContext& ctx, const RoomLayout& layout) {
  RoomState& s = State(ctx);
  std::lock_guard lock(s.mutex);
  s.layout = layout;
}

template <typename F>
void UpdateLayout(DspContext& ctx, F&& f) {
  RoomState& s = State(ctx);
  std::lock_guard lock(s.mutex);
  f(s.layout);
}

void SendLevels(DspContext& ctx) {
  const FilterMemory fm = ctx.model.Filter();
  WriteMemory(ctx, kRoomLevelsOffset, kLevelBytes, &fm[kRoomLevelsOffset]);
}

void SendCorrectionBlock(DspContext& ctx, int output, float levelDb) {
  WriteRawWords(ctx, key::Output(output).roomFilter, MakeRoomCorrectionBlock(levelDb));
}

void SetAllSpeakerLevels(DspContext& ctx) {
  // Uses one layout snapshot, so all eight levels are computed against the same listener position.
  const RoomLayout layout = CurrentRoomLayout(ctx);
  for (int k = 1; k <= kRoomSpeakers; ++k)
    SetSpeakerLevel(ctx, k - 1, SpeakerLevel(layout.listener, layout.speakers[k - 1]));
}

}  // namespace

const std::array<RoomSpeaker, kRoomSpeakers> kRoomSpeakerTable = {{
    {"前置左(L)", "前置左", "L", 0, {-1.0f, 1.0f}},
    {"中置(CEN)", "中置", "CEN", 5, {0.0f, 1.0f}},
    {"前置右(R)", "前置右", "R", 1, {1.0f, 1.0f}},
    {"后环绕左(SBL)", "后环绕左", "SBL", 6, {-1.0f, -1.0f}},
    {"超低(SUB)", "超低", "SUB", 4, {0.0f, -1.0f}},
    {"后环绕右(SBR)", "后环绕右", "SBR", 7, {1.0f, -1.0f}},
    {"侧环绕左(SL)", "侧环绕左", "SL", 2, {-0.5f, 0.0f}},
    {"侧环绕右(SR)", "侧环绕右", "SR", 3, {0.5f, 0.0f}},
}};

uint8_t EncodeRoomCoordinate(float v) {
  if (std::isnan(v)) v = 0;
  // Adds 0.05 away from zero before truncating to tenths. For example, 1.26 becomes 1.31 and
  // encodes as 13; -0.34 becomes -0.39 and encodes as 3 | 0x80.
  const float x = static_cast<float>(v > 0 ? double{v} + 0.05 : double{v} - 0.05);
  const float tenths = std::fabs(std::trunc(x * 10.0f));
  // The magnitude is capped at 127 tenths, which is 12.7 m. An input of 0 takes the negative
  // branch, giving -0.05, so it encodes as 0x80.
  const uint8_t magnitude = static_cast<uint8_t>(std::min(tenths, 127.0f));
  return static_cast<uint8_t>(magnitude | (x < 0 ? 0x80 : 0x00));
}

float DecodeRoomCoordinate(uint8_t b) {
  const float magnitude = static_cast<float>((b & 0x7F) / 10.0);
  // A sign bit with a zero magnitude decodes as +0, so 0x80 reads back as 0.
  return (b & 0x80) && magnitude != 0 ? -magnitude : magnitude;
}

std::array<uint8_t, 20> EncodeRoomSettings(const RoomLayout& layout) {
  std::array<uint8_t, 20> b{};
  // Width and length are only held to 0..255 here; the 1..10 limit is applied by SetRoomSize.
  b[0] = static_cast<uint8_t>(std::clamp(layout.width, 0, 255));
  b[1] = static_cast<uint8_t>(std::clamp(layout.length, 0, 255));
  // Object o takes bytes 2+2o and 3+2o, so the nine objects fill bytes 2 to 19.
  for (int o = 0; o < kRoomObjects; ++o) {
    b[2 + 2 * o] = EncodeRoomCoordinate(layout.Object(o).x);
    b[3 + 2 * o] = EncodeRoomCoordinate(layout.Object(o).y);
  }
  return b;
}

RoomLayout DecodeRoomSettings(const uint8_t* bytes) {
  RoomLayout layout;
  // The bytes are taken as they are, with no limit checks; the caller must supply at least 20
  // readable bytes.
  layout.width = bytes[0];
  layout.length = bytes[1];
  for (int o = 0; o < kRoomObjects; ++o)
    layout.SetObject(
        o, {DecodeRoomCoordinate(bytes[2 + 2 * o]), DecodeRoomCoordinate(bytes[3 + 2 * o])});
  return layout;
}

RoomLayout CurrentRoomLayout(const DspContext& ctx) {
  RoomState& s = State(ctx);
  std::lock_guard lock(s.mutex);
  return s.layout;
}

int LocatedOutputBox(const DspContext& ctx) {
  RoomState& s = State(ctx);
  std::lock_guard lock(s.mutex);
  return s.locateBox;
}

int LocatedChannelType(const DspContext& ctx) {
  return ctx.model.Filter()[kLocateOffset];
}

void InstallRoomSettings(DspContext& ctx) {
  // The hook holds a reference to ctx, so ctx must outlive the hook.
  ctx.SetRoomSettingsHook([&ctx] { LoadRoomSettings(ctx); });
  LoadRoomSettings(ctx);
}

void LoadRoomSettings(DspContext& ctx) {
  const FilterMemory fm = ctx.model.Filter();
  SetLayout(ctx, DecodeRoomSettings(&fm[kRoomSettingsOffset]));
}

void WriteRoomSettings(DspContext& ctx) {
  const auto bytes = EncodeRoomSettings(CurrentRoomLayout(ctx));
  // The model's copy is updated before the device write, so later reads of filter memory agree
  // with what was sent.
  ctx.model.WriteFilter(kRoomSettingsOffset, bytes);
  WriteMemory(ctx, kRoomSettingsOffset, kRoomSettingsSize, bytes.data());
}

LevelBlock MakeRoomCorrectionBlock(float levelDb) {
  return MakeLevelBlock(levelDb, kRoomCoefficient3, kRoomCoefficient4);
}

float SpeakerLevel(RoomPoint listener, RoomPoint speaker) {
  const float dx = std::fabs(listener.x - speaker.x), dy = std::fabs(listener.y - speaker.y);
  const float sum = dx * dx + dy * dy;
  const float d = static_cast<float>(std::sqrt(static_cast<double>(sum)));
  // Falls 3 dB per metre of straight-line distance. For example, a listener at (0,0) and a speaker
  // at (-1,1) are about 1.414 m apart, which gives about -1.24 dB.
  return static_cast<float>(3.0 - 3.0 * static_cast<double>(d));
}

void SetSpeakerLevel(DspContext& ctx, int slot, float levelDb) {
  if (slot < 0 || slot >= kRoomSpeakers) return;
  const int type = kRoomSpeakerTable[slot].channelType;
  for (int i = 0; i < kOutputCount; ++i) {
    // Only the first output whose type matches is corrected; the return below ends the search.
    if (ctx.model.ModelInt(key::Output(i).type) != type) continue;
    uint8_t bytes[4];
    WriteBe32(bytes, FloatBits(levelDb));
    ctx.model.WriteFilter(kRoomLevelsOffset + 4 * i, bytes);
    // Sends the whole 32-byte levels block, then the correction block for output i alone.
    SendLevels(ctx);
    SendCorrectionBlock(ctx, i, levelDb);
    return;
  }
}

void SetLocate(DspContext& ctx, int code) {
  if (code < 0 || code > kLocateNone) return;
  const uint8_t byte = static_cast<uint8_t>(code);
  ctx.model.WriteFilter(kLocateOffset, std::span(&byte, 1));
  WriteMemory(ctx, kLocateOffset, 1, &byte);
  // The code travels in the last of the four value bytes.
  const uint8_t value[4] = {0, 0, 0, byte};
  WriteRawParameter(ctx, 4, 38, value, 1);
}

void ClickLocateBox(DspContext& ctx, int box, bool nowChecked) {
  if (box < 1 || box > kOutputCount) return;
  // Checking a box locates that output's channel type; unchecking sends kLocateNone.
  if (nowChecked)
    SetLocate(ctx, ctx.model.ModelInt(key::Output(box - 1).type));
  else
    SetLocate(ctx, kLocateNone);
  RoomState& s = State(ctx);
  std::lock_guard lock(s.mutex);
  // The box number is recorded only after the writes; 0 means no box is checked.
  s.locateBox = nowChecked ? box : 0;
}

void ResetRoom(DspContext& ctx) {
  const uint8_t zero[4] = {0, 0, 0, 0};
  for (int i = 0; i < kOutputCount; ++i) {
    ctx.model.WriteFilter(kRoomLevelsOffset + 4 * i, zero);
    // Sends the full levels block on each pass, so the device sees the zeros build up one output
    // at a time.
    SendLevels(ctx);
    SendCorrectionBlock(ctx, i, 0.0f);
  }
  const FilterMemory defaults = DefaultFilterMemory();
  ctx.model.WriteFilter(kRoomSettingsOffset,
                        std::span(&defaults[kRoomSettingsOffset], kRoomSettingsSize));
  // The layout is reloaded from the default bytes just placed in the model, and then written back
  // to the device.
  LoadRoomSettings(ctx);
  WriteRoomSettings(ctx);
}

void ApplyObjectPosition(DspContext& ctx, int o, float x, float y) {
  if (o < 0 || o >= kRoomObjects) return;
  UpdateLayout(ctx, [&](RoomLayout& l) { l.SetObject(o, {x, y}); });
  WriteRoomSettings(ctx);
  if (o == 0) {
    // Moving the listener changes every distance, so all eight levels are recomputed; moving one
    // speaker recomputes only its own slot, o - 1.
    SetAllSpeakerLevels(ctx);
  } else {
    const RoomLayout layout = CurrentRoomLayout(ctx);
    SetSpeakerLevel(ctx, o - 1, SpeakerLevel(layout.listener, {x, y}));
  }
}

void ApplyPanelMove(DspContext& ctx, int o, float x, float y) {
  if (o < 0 || o >= kRoomObjects) return;
  if (o == 0) {
    ApplyObjectPosition(ctx, 0, x, y);
    return;
  }
  // The level is sent before the layout changes, using the listener from the current layout.
  SetSpeakerLevel(ctx, o - 1, SpeakerLevel(CurrentRoomLayout(ctx).listener, {x, y}));
  UpdateLayout(ctx, [&](RoomLayout& l) { l.SetObject(o, {x, y}); });
  WriteRoomSettings(ctx);
}

void SetRoomSize(DspContext& ctx, int width, int length) {
  UpdateLayout(ctx, [&](RoomLayout& l) {
    // Only the size is limited; object positions are left as they are, even if they now lie
    // outside the room.
    l.width = std::clamp(width, kRoomMinSize, kRoomMaxSize);
    l.length = std::clamp(length, kRoomMinSize, kRoomMaxSize);
  });
  WriteRoomSettings(ctx);
}

int RoomSizeFromText(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // An out-of-range value becomes the nearer limit, decided by sign; text with no number becomes 0
  // and is then held to 1.
  if (ec == std::errc::result_out_of_range)
    v = text.front() == '-' ? kRoomMinSize : kRoomMaxSize;
  else if (ec != std::errc())
    v = 0;
  (void)ptr;
  return static_cast<int>(std::clamp<long>(v, kRoomMinSize, kRoomMaxSize));
}

float RoomPositionFromText(std::string_view text, int roomSize) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double v = 0;
  const auto [ptr, ec] =
      std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
  if (ec != std::errc() || !std::isfinite(v)) v = 0;
  (void)ptr;
  const double half = roomSize / 2.0;
  return static_cast<float>(std::clamp(v, -half, half));
}

}  // namespace dsp
