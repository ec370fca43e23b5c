// The model cells, the device image and the filter memory working copy, kept together behind one
// mutex: reader threads fill them while the window thread reads and writes single keys.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "protocol/filter_memory.h"
#include "protocol/param_table.h"

namespace dsp {

// One model cell. Most keys use the first word (an integer for kinds 1, 3, 5; a float for kinds 2
// and 4); the dynamics records keep threshold, ratio, attack ms and release ms as four floats.
struct ModelCell {
  std::array<uint32_t, 4> w{};

  static ModelCell Int(int32_t v) { return ModelCell{{static_cast<uint32_t>(v), 0, 0, 0}}; }
  static ModelCell Float(float f) { return ModelCell{{FloatBits(f), 0, 0, 0}}; }
  int32_t AsInt() const { return static_cast<int32_t>(w[0]); }
  float AsFloat() const { return BitsFloat(w[0]); }
  float FloatAt(int i) const { return BitsFloat(w[i]); }
  friend bool operator==(const ModelCell&, const ModelCell&) = default;
};

struct DynamicsValues {
  float thresholdDb = 0, ratio = 1, attackMs = 1, releaseMs = 1;
};

// Told about an edit's change before the model makes it (the edit history records old values).
// Called with the model's lock held: it must not call back into the model.
class ModelObserver {
 public:
  virtual void BeforeCellChange(ParamKey key, const ModelCell& old) = 0;
  virtual void BeforeImageChange(size_t offset, std::span<const uint8_t> old) = 0;
  virtual void BeforeFilterChange(size_t offset, std::span<const uint8_t> old) = 0;

 protected:
  ~ModelObserver() = default;
};

class ParameterModel {
 public:
  ParameterModel();

  ModelCell ModelValue(ParamKey key) const;
  void SetModelValue(ParamKey key, const ModelCell& cell);
  int32_t ModelInt(ParamKey key) const { return ModelValue(key).AsInt(); }
  float ModelFloat(ParamKey key) const { return ModelValue(key).AsFloat(); }
  DynamicsValues Dynamics(ParamKey key) const;

  // Whole-image access. Writes are clipped to the image; nothing lands past its end.
  DeviceImage Image() const;
  void SetImage(const DeviceImage& image);
  void WriteImage(size_t offset, std::span<const uint8_t> bytes);
  // The first value words of a key's record (its wire slot and the values after it).
  void StoreRecordValues(const ImageRecordSpec& record, std::span<const uint8_t> valueBytes);
  uint32_t WireWord(const ImageRecordSpec& record, int value = 0) const;

  FilterMemory Filter() const;
  void WriteFilter(size_t offset, std::span<const uint8_t> bytes);
  void ClearBandRecords();
  // The image's first 1422 bytes take the working copy (before a file is written).
  void FilterToImage();
  // The image takes the working copy's edits: the bands and room settings as they are being
  // edited. The copy's last bytes are never refreshed from an image, so the image keeps its own
  // values there.
  void FilterEditsToImage();

  // Rebuild every model cell and the working copy from the image. The hook lets the surround
  // room page re-read its settings from the refreshed filter memory; it runs without the lock.
  void ImageToModel(const std::function<void()>& roomHook = {});
  void LoadDefaultImage(const std::function<void()>& roomHook = {});

  // Cell changes, record stores and filter-memory writes are reported to the observer; whole
  // images, image blocks and image-to-model passes are not (they replace, they do not edit).
  void SetObserver(ModelObserver* observer);

 private:
  static size_t CellIndex(ParamKey key) { return size_t{key.group} * 256 + key.index; }
  void ImageToModelLocked();

  mutable std::mutex mutex_;  // guards cells_, image_, filter_ and observer_
  ModelObserver* observer_ = nullptr;
  std::vector<ModelCell> cells_;
  DeviceImage image_{};
  FilterMemory filter_{};
};

}  // namespace dsp
