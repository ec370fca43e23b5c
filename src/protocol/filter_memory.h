// Layout of the filter memory (equalizer band records and room data) and of the device image.
#pragma once

#include <array>
#include <cstdint>

namespace dsp {

constexpr int kFilterMemorySize = 1422;
constexpr int kImageSize = 3518;
constexpr int kBandRecordSize = 7;
constexpr int kBandRecordsEnd = 1358;      // band records occupy 0..1357
constexpr int kRoomLevelsOffset = 1358;    // eight floats, one per output
constexpr int kRoomSettingsOffset = 1390;  // 20 bytes of the surround room page
constexpr int kRoomSettingsSize = 20;
constexpr int kMaxBassLevelOffset = 1410;  // float, dB
constexpr int kLocateOffset = 1414;        // channel type of the located output, 8 for none
constexpr int kImageToModelFilterBytes =
    1415;  // bytes 1415..1421 are never refreshed from an image

// The image travels in 63 blocks of 56 bytes, the last one carrying the remaining 46.
constexpr int kImageBlockCount = 63;
constexpr int kImageBlockSize = 56;
constexpr int ImageBlockLength(int block) {
  return block == kImageBlockCount - 1 ? kImageSize - kImageBlockSize * block : kImageBlockSize;
}

using FilterMemory = std::array<uint8_t, kFilterMemorySize>;
using DeviceImage = std::array<uint8_t, kImageSize>;

constexpr int kBankCount = 16;
// Where each equalizer bank starts in the filter memory, and how many band records it holds.
constexpr std::array<uint16_t, kBankCount> kBankStart = {
    0, 105, 210, 259, 308, 357, 406, 483, 588, 693, 798, 903, 1008, 1113, 1218, 1323};
constexpr std::array<uint8_t, kBankCount> kBankRecords = {15, 15, 7,  7,  7,  7,  11, 15,
                                                          15, 15, 15, 15, 15, 15, 15, 5};

constexpr uint16_t BandRecordOffset(int bank, int band) {
  return static_cast<uint16_t>(kBankStart[bank] + kBandRecordSize * band);
}

// A band record as stored: gain code (dB = code / 10 - 15), frequency in Hz, Q x 1000, type.
struct BandRecord {
  uint16_t gainCode = 150;
  uint16_t freq = 1000;
  uint16_t q1000 = 1414;
  uint8_t type = 1;
  friend bool operator==(const BandRecord&, const BandRecord&) = default;
};
void StoreBandRecord(uint8_t* at, const BandRecord& r);
BandRecord LoadBandRecord(const uint8_t* at);

FilterMemory DefaultFilterMemory();
DeviceImage DefaultImage();

}  // namespace dsp
