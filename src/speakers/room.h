// Surround room calibration: the room, the listener and eight speakers as 20 bytes of filter
// memory, the level correction each speaker's distance gives its output, and the Locate byte.
// The page and its panel only mirror the layout kept here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "dynamics/level_block.h"
#include "protocol/context.h"

namespace dsp {

struct RoomPoint {
  float x = 0, y = 0;  // metres from the room's centre; y grows towards the front
  friend bool operator==(const RoomPoint&, const RoomPoint&) = default;
};

constexpr int kRoomSpeakers = 8;  // objects 1..8; object 0 is the listener
constexpr int kRoomObjects = 9;
constexpr int kRoomMinSize = 1, kRoomMaxSize = 10;
constexpr uint8_t kLocateNone = 8;

struct RoomLayout {
  int width = 4, length = 4;  // whole metres, 1..10
  RoomPoint listener;
  std::array<RoomPoint, kRoomSpeakers> speakers{};  // speaker k (1..8) at [k - 1]

  RoomPoint Object(int o) const { return o == 0 ? listener : speakers[o - 1]; }
  void SetObject(int o, RoomPoint p) { (o == 0 ? listener : speakers[o - 1]) = p; }
  friend bool operator==(const RoomLayout&, const RoomLayout&) = default;
};

struct RoomSpeaker {
  std::string_view panelLabel;
  std::string_view captionZh, captionEn;
  int channelType;  // the output type whose level this speaker corrects
  RoomPoint defaultPosition;
};
extern const std::array<RoomSpeaker, kRoomSpeakers> kRoomSpeakerTable;  // speaker k at [k - 1]

// Coordinate byte: tenths of a metre in bits 0..6, bit 7 for negative; rounds half away from
// zero, and 0.0 itself encodes as 0x80.
uint8_t EncodeRoomCoordinate(float v);
float DecodeRoomCoordinate(uint8_t b);
std::array<uint8_t, 20> EncodeRoomSettings(const RoomLayout& layout);
RoomLayout DecodeRoomSettings(const uint8_t* bytes);

// The layout of this context, and the Locate box the page shows checked (0 none, 1..8).
RoomLayout CurrentRoomLayout(const DspContext& ctx);
int LocatedOutputBox(const DspContext& ctx);
// The channel type the filter memory's Locate byte names (kLocateNone for none).
int LocatedChannelType(const DspContext& ctx);

// Makes the layout follow the filter memory from now on (image loads, filter-memory replies at
// offset 1390) and loads it once. The console calls this at start-up.
void InstallRoomSettings(DspContext& ctx);
void LoadRoomSettings(DspContext& ctx);
void WriteRoomSettings(DspContext& ctx);

LevelBlock MakeRoomCorrectionBlock(float levelDb);
// 3 dB on the listener's spot, 3 dB less for every metre away.
float SpeakerLevel(RoomPoint listener, RoomPoint speaker);
// Stores and sends the level correction of the first output carrying the slot's channel type
// (slot 0..7 = speaker 1..8); nothing when no output carries it.
void SetSpeakerLevel(DspContext& ctx, int slot, float levelDb);
// code 0..8: the channel type of the located output, 8 for none.
void SetLocate(DspContext& ctx, int code);
// A Locate box of output box (1..8) was clicked and is now checked or not.
void ClickLocateBox(DspContext& ctx, int box, bool nowChecked);
// Zero level corrections for every output, then the default room.
void ResetRoom(DspContext& ctx);

// Object o (0 listener, 1..8 speakers) moved to (x, y) by typing or a spin: layout, room bytes,
// then the level(s).
void ApplyObjectPosition(DspContext& ctx, int o, float x, float y);
// The same move reported by the panel while dragging: a speaker's level goes first.
void ApplyPanelMove(DspContext& ctx, int o, float x, float y);
// New room size (limited to 1..10 m); positions stay where they are.
void SetRoomSize(DspContext& ctx, int width, int length);
// The whole number a room-size text starts with, limited to 1..10 (1 when there is none).
int RoomSizeFromText(std::string_view text);
// The signed decimal number a position text starts with (0 when there is none), limited to
// half the room size.
float RoomPositionFromText(std::string_view text, int roomSize);

}  // namespace dsp
