/*
 * Keeps the device image, the filter memory and one ModelCell per parameter key, all guarded by
 * one mutex. Setters report the old cell or bytes to the observer before overwriting them.
 * ImageToModel copies the leading part of the image into the filter memory, runs an optional hook
 * without the lock held, and then decodes the image into cells. That decode handles the dynamics,
 * delay-mode, pitch, max-bass and shifter records itself, and decodes the plain rows by kind.
 */
#include "protocol/parameter_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dsp {
namespace {

// Reads the words after the 3-byte record header, with n counting from 1 as in
// MakeDynamicsRecord's order. It inverts words 3, 6 and 7 back to ratio, attack and release.
DynamicsValues DeriveDynamics(const uint8_t* record) {
  const auto value = [&](int n) {
    return static_cast<double>(BitsFloat(ReadBe32(record + 3 + 4 * (n - 1))));
  };
  DynamicsValues d;
  d.thresholdDb = BitsFloat(ReadBe32(record + 3));
  d.ratio = static_cast<float>(1.0 / (1.0 - value(3)));
  d.attackMs = static_cast<float>(-1.0 / std::log(1.0 - value(6)) / 48.0);
  d.releaseMs = static_cast<float>(-1.0 / std::log(1.0 - value(7)) / 48.0);
  return d;
}

// Stores threshold, ratio, attack and release as four float words, the order Dynamics reads them
// back in.
ModelCell DynamicsCell(const DynamicsValues& d) {
  return ModelCell{{FloatBits(d.thresholdDb), FloatBits(d.ratio), FloatBits(d.attackMs),
                    FloatBits(d.releaseMs)}};
}

}  // namespace

// 4096 cells that CellIndex maps keys into.
ParameterModel::ParameterModel() : cells_(16 * 256) {}

ModelCell ParameterModel::ModelValue(ParamKey key) const {
  std::lock_guard lock(mutex_);
  return cells_[CellIndex(key)];
}

void ParameterModel::SetModelValue(ParamKey key, const ModelCell& cell) {
  std::lock_guard lock(mutex_);
  // The observer sees the old cell while the lock is held, before it is replaced.
  if (observer_) observer_->BeforeCellChange(key, cells_[CellIndex(key)]);
  cells_[CellIndex(key)] = cell;
}

DynamicsValues ParameterModel::Dynamics(ParamKey key) const {
  const ModelCell c = ModelValue(key);
  return {c.FloatAt(0), c.FloatAt(1), c.FloatAt(2), c.FloatAt(3)};
}

DeviceImage ParameterModel::Image() const {
  std::lock_guard lock(mutex_);
  return image_;
}

void ParameterModel::SetImage(const DeviceImage& image) {
  std::lock_guard lock(mutex_);
  image_ = image;
}

void ParameterModel::WriteImage(size_t offset, std::span<const uint8_t> bytes) {
  if (offset >= image_.size()) return;
  const size_t n = std::min(bytes.size(), image_.size() - offset);
  std::lock_guard lock(mutex_);
  std::copy_n(bytes.begin(), n, image_.begin() + static_cast<std::ptrdiff_t>(offset));
}

void ParameterModel::StoreRecordValues(const ImageRecordSpec& record,
                                       std::span<const uint8_t> valueBytes) {
  const size_t offset = record.WireOffset();
  if (offset >= image_.size()) return;
  // Writes at most the record's own words. A one-word record given 8 bytes copies only 4, and
  // anything past the image end is dropped.
  const size_t n = std::min({valueBytes.size(), size_t{4} * record.count, image_.size() - offset});
  const auto at = image_.begin() + static_cast<std::ptrdiff_t>(offset);
  std::lock_guard lock(mutex_);
  if (observer_) observer_->BeforeImageChange(offset, std::span(&image_[offset], n));
  std::copy_n(valueBytes.begin(), n, at);
}

uint32_t ParameterModel::WireWord(const ImageRecordSpec& record, int value) const {
  std::lock_guard lock(mutex_);
  // `value` counts from 0, and word n sits at WireOffset + 4n.
  return ReadBe32(&image_[record.WireOffset() + 4 * value]);
}

FilterMemory ParameterModel::Filter() const {
  std::lock_guard lock(mutex_);
  return filter_;
}

void ParameterModel::WriteFilter(size_t offset, std::span<const uint8_t> bytes) {
  if (offset >= filter_.size()) return;
  const size_t n = std::min(bytes.size(), filter_.size() - offset);
  std::lock_guard lock(mutex_);
  if (observer_) observer_->BeforeFilterChange(offset, std::span(&filter_[offset], n));
  std::copy_n(bytes.begin(), n, filter_.begin() + static_cast<std::ptrdiff_t>(offset));
}

void ParameterModel::ClearBandRecords() {
  std::lock_guard lock(mutex_);
  std::fill_n(filter_.begin(), kBandRecordsEnd, uint8_t{0});
}

void ParameterModel::FilterToImage() {
  std::lock_guard lock(mutex_);
  std::copy(filter_.begin(), filter_.end(), image_.begin());
}

void ParameterModel::FilterEditsToImage() {
  std::lock_guard lock(mutex_);
  std::copy_n(filter_.begin(), kImageToModelFilterBytes, image_.begin());
}

void ParameterModel::SetObserver(ModelObserver* observer) {
  std::lock_guard lock(mutex_);
  observer_ = observer;
}

// The lock is released while roomHook runs, so the hook can use the model's locking methods. The
// decode below then sees whatever filter bytes the hook left.
void ParameterModel::ImageToModel(const std::function<void()>& roomHook) {
  {
    std::lock_guard lock(mutex_);
    std::copy_n(image_.begin(), kImageToModelFilterBytes, filter_.begin());
  }
  if (roomHook) roomHook();
  std::lock_guard lock(mutex_);
  ImageToModelLocked();
}

void ParameterModel::LoadDefaultImage(const std::function<void()>& roomHook) {
  SetImage(DefaultImage());
  ImageToModel(roomHook);
}

void ParameterModel::ImageToModelLocked() {
  const auto record = [&](int g, int i) -> const uint8_t* {
    const ImageRecordSpec* r = FindImageRecord({static_cast<uint8_t>(g), static_cast<uint8_t>(i)});
    return &image_[r->offset];
  };
  const auto cell = [&](int g, int i) -> ModelCell& {
    return cells_[CellIndex({static_cast<uint8_t>(g), static_cast<uint8_t>(i)})];
  };

  // Compressors of the eight outputs, then the record output.
  for (int g = 5; g <= 12; ++g) cell(g, 27) = DynamicsCell(DeriveDynamics(record(g, 27)));
  cell(13, 10) = DynamicsCell(DeriveDynamics(record(13, 10)));

  // Delay mode: channel delay when the second float is zero.
  for (int g = 5; g <= 12; ++g) {
    // Offset 7 is the second float, after the 3-byte header and the first word.
    const float second = BitsFloat(ReadBe32(record(g, 17) + 7));
    cell(g, 17) = ModelCell::Int(second * 100.0f == 0.0f ? 1 : 0);
  }

  cell(4, 14) = DynamicsCell(DeriveDynamics(record(4, 14)));
  // Byte 6 is the last byte of the first big-endian word. The default word 5 gives pitch 0.
  cell(4, 21) = ModelCell::Int(int32_t{record(4, 21)[6]} - 5);
  // Cell (1, 44) is channel A's max-bass filter row; its level comes from the filter memory,
  // truncated to an integer.
  cell(1, 44) = ModelCell::Int(TruncToInt(BitsFloat(ReadBe32(&filter_[kMaxBassLevelOffset]))));

  // Special rows were handled above. Here each remaining table row gets its first wire word
  // decoded according to its kind.
  for (const ParamRow* row : ParameterTable()) {
    if (row->kind == ParamKind::Special) continue;
    if (!row->HasModel()) break;
    const uint32_t wire = ReadBe32(&image_[row->WireOffset()]);
    ModelCell& c = cells_[CellIndex(row->key)];
    switch (row->kind) {
      case ParamKind::Hundredths:
        c = ModelCell::Int(DecodeHundredths(wire));
        break;
      case ParamKind::Float:
        c = ModelCell{{wire, 0, 0, 0}};
        break;
      case ParamKind::Byte:
        c = ModelCell::Int(DecodeByte(wire));
        break;
      case ParamKind::DelayMs:
        c = ModelCell::Float(DecodeDelayMs(wire));
        break;
      case ParamKind::TenThousandths:
        c = ModelCell::Int(DecodeTenThousandths(wire));
        break;
      case ParamKind::Special:
        break;
    }
  }

  // Frequency shifters: 1 Hz stands for "off".
  for (auto [step, off] : {std::pair{38, 40}, std::pair{65, 67}}) {
    // This runs after the table loop because it reads the off switches that loop decoded. A
    // shifter that is off shows 1 Hz.
    if (cell(1, off).AsInt() != 0) {
      cell(1, step) = ModelCell::Int(1);
    } else {
      const double phase = BitsFloat(ReadBe32(record(1, step) + 3));
      // For a 5 Hz step of 2 pi * 5 / 48000, phase * 48000 * 0.5 / pi is 5.0. Adding 0.001 keeps
      // float rounding from truncating it to 4.
      cell(1, step) = ModelCell::Int(
          TruncToInt(static_cast<float>(phase * 48000.0 * 0.5 / std::numbers::pi + 0.001)));
    }
  }
}

}  // namespace dsp
