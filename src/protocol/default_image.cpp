/*
 * Builds the factory default filter memory and device image. Band records are packed into the
 * banks at BandRecordOffset, and the room settings page is copied in. DefaultImage then places
 * that filter memory at the front of the image and writes each parameter record's header and
 * defaults after it.
 */
#include <algorithm>
#include <initializer_list>

#include "protocol/filter_memory.h"
#include "protocol/param_table.h"
#include "protocol/wire.h"

namespace dsp {

// Big-endian 16-bit gain code, frequency and Q x 1000 go at bytes 0, 2 and 4, and the type byte at
// 6, for 7 bytes in all; LoadBandRecord reads the same layout back.
void StoreBandRecord(uint8_t* at, const BandRecord& r) {
  WriteBe16(at, r.gainCode);
  WriteBe16(at + 2, r.freq);
  WriteBe16(at + 4, r.q1000);
  at[6] = r.type;
}

BandRecord LoadBandRecord(const uint8_t* at) {
  return {ReadBe16(at), ReadBe16(at + 2), ReadBe16(at + 4), at[6]};
}

namespace {

constexpr uint8_t kPeaking = 1, kLowPass = 2, kHighPass = 3, kHighShelf = 5;

// The gain code is (dB + 15) x 10, rounded by adding 0.5 before truncation: 0 dB gives 150, 3 dB
// gives 180 and -6 dB gives 90.
BandRecord Band(uint16_t freq, uint8_t type = kPeaking, uint16_t q1000 = 1414, double gainDb = 0) {
  return {static_cast<uint16_t>((gainDb + 15.0) * 10.0 + 0.5), freq, q1000, type};
}

// Writes the list into consecutive records from band 0 of the bank; records the list does not
// reach keep the bytes they had (zero in a fresh memory).
void FillBank(FilterMemory& fm, int bank, std::initializer_list<BandRecord> bands) {
  int b = 0;
  for (const BandRecord& r : bands) StoreBandRecord(&fm[BandRecordOffset(bank, b++)], r);
}

}  // namespace

FilterMemory DefaultFilterMemory() {
  FilterMemory fm{};
  for (int bank : {0, 1})
    FillBank(fm, bank,
             {Band(25), Band(40), Band(63), Band(100), Band(160), Band(250), Band(400), Band(630),
              Band(998), Band(1600), Band(2500), Band(4000), Band(6300), Band(10000), Band(16000)});
  FillBank(fm, 2,
           {Band(61), Band(125), Band(250), Band(500), Band(1000), Band(2300),
            Band(5000, kLowPass, 707)});
  FillBank(fm, 3,
           {Band(200, kHighPass, 707), Band(160), Band(250), Band(500), Band(1000), Band(2300),
            Band(5000, kHighShelf, 707, 3.0)});
  FillBank(fm, 4,
           {Band(120, kHighPass, 707), Band(160), Band(250), Band(500), Band(1000), Band(2300),
            Band(5000, kHighShelf, 707, -6.0)});
  FillBank(fm, 5,
           {Band(100, kHighPass, 707), Band(160), Band(250), Band(500), Band(1000), Band(2300),
            Band(3000, kHighShelf, 707, -3.0)});
  FillBank(fm, 6,
           {Band(31), Band(62), Band(125), Band(250), Band(500), Band(1000), Band(2000), Band(4000),
            Band(8000), Band(16000), Band(100, kLowPass, 707)});
  // Banks 7 to 14 share one fifteen-band layout; part of bank 12 is overwritten below.
  for (int bank = 7; bank <= 14; ++bank) {
    FillBank(fm, bank,
             {Band(31), Band(62), Band(125), Band(250), Band(500), Band(1000), Band(2000),
              Band(4000), Band(8000), Band(16000), Band(16000), Band(16000), Band(16000),
              Band(500, kPeaking, 707), Band(1000, kPeaking, 707)});
  }
  // CH6 carries a 24 dB/octave low-pass crossover at 100 Hz in records 9..12.
  const uint8_t crossover[4] = {18, 20, 1, 1};
  // Runs after the bank loop, so these four records replace bank 12's entries at bands 9 to 12.
  for (int r = 0; r < 4; ++r)
    StoreBandRecord(&fm[BandRecordOffset(12, 9 + r)], Band(100, crossover[r], 707));
  FillBank(fm, 15, {Band(31), Band(62), Band(125), Band(250), Band(500)});

  const uint8_t room[kRoomSettingsSize] = {0x04, 0x04, 0x00, 0x00, 0x8A, 0x0A, 0x00,
                                           0x0A, 0x0A, 0x0A, 0x8A, 0x8A, 0x00, 0x8A,
                                           0x0A, 0x8A, 0x85, 0x00, 0x05, 0x00};
  for (int i = 0; i < kRoomSettingsSize; ++i) fm[kRoomSettingsOffset + i] = room[i];
  return fm;
}

DeviceImage DefaultImage() {
  DeviceImage image{};
  const FilterMemory fm = DefaultFilterMemory();
  std::copy(fm.begin(), fm.end(), image.begin());
  // Each record's block holds group and index at p[0..1] and the value count at p[2], then that
  // many big-endian 32-bit defaults from p[3]; three values end at byte 3 + 12 = 15.
  for (const auto& r : ImageRecords()) {
    uint8_t* p = &image[r.offset];
    p[0] = r.key.group;
    p[1] = r.key.index;
    p[2] = r.count;
    for (int v = 0; v < r.count; ++v) WriteBe32(p + 3 + 4 * v, r.defaults[v]);
  }
  return image;
}

}  // namespace dsp
