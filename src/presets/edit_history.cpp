#include "presets/edit_history.h"

#include <algorithm>
#include <vector>

#include "eq/eq_banks.h"
#include "protocol/write_path.h"

namespace dsp {
namespace {

// The pitch record has no wire slot: the console sends it from the model cell as 00 00 00
// (pitch + 5).
constexpr ParamKey kPitchRecord{4, 21};
constexpr int kPitchBias = 5;

enum class Side { Before, After };

void PutBack(DspContext& ctx, const EditStep& step, Side side) {
  const auto pick = [side](const auto& before, const auto& after) -> const auto& {
    return side == Side::Before ? before : after;
  };
  for (const CellChange& c : step.cells) ctx.model.SetModelValue(c.key, pick(c.before, c.after));
  for (const ByteRun& run : step.image) {
    // Image runs always lie inside one record's values (the write path stores nothing else).
    const std::vector<uint8_t>& bytes = pick(run.before, run.after);
    ctx.model.WriteImage(run.offset, bytes);
  }
  for (const ByteRun& run : step.filter)
    ctx.model.WriteFilter(run.offset, pick(run.before, run.after));
}

void SendAgain(DspContext& ctx, const StepWrite& w) {
  if (w.kind == StepWrite::Kind::Memory) {
    const FilterMemory filter = ctx.model.Filter();
    const size_t at = std::min<size_t>(w.address, filter.size());
    const size_t n = std::min<size_t>(static_cast<size_t>(w.length), filter.size() - at);
    WriteMemory(ctx, w.address, static_cast<uint8_t>(n), &filter[at]);
    return;
  }
  if (auto band = CoefficientBand(w.key)) {
    const FilterMemory filter = ctx.model.Filter();
    SendBandCoefficients(ctx, band->first, band->second,
                         LoadBandRecord(&filter[BandRecordOffset(band->first, band->second)]));
    return;
  }
  if (w.key == kPitchRecord) {
    const int32_t pitch = ctx.model.ModelInt(kPitchRecord);
    const uint8_t bytes[4] = {0, 0, 0, static_cast<uint8_t>(pitch + kPitchBias)};
    WriteRawParameter(ctx, w.key.group, w.key.index, bytes, 1);
    return;
  }
  const ImageRecordSpec* record = FindImageRecord(w.key);
  if (!record) return;  // nothing of it is kept, so nothing to send back
  const int count = std::clamp(w.count, 1, int{record->count});
  const DeviceImage image = ctx.model.Image();
  WriteRawParameter(ctx, w.key.group, w.key.index, &image[record->WireOffset()], count);
}

void Replay(DspContext& ctx, const EditStep& step, Side side) {
  PutBack(ctx, step, side);
  for (const StepWrite& w : step.writes) SendAgain(ctx, w);
  // The room page keeps its own copy of the settings bytes in filter memory.
  const bool roomTouched =
      std::any_of(step.filter.begin(), step.filter.end(), [](const ByteRun& r) {
        return r.offset + r.before.size() > size_t{kRoomSettingsOffset} &&
               r.offset < kRoomSettingsOffset + kRoomSettingsSize;
      });
  if (roomTouched) ctx.RunRoomSettingsHook();
}

}  // namespace

bool UndoEdit(DspContext& ctx) {
  std::optional<EditStep> step = ctx.history.BeginUndo();
  if (!step) return false;
  Replay(ctx, *step, Side::Before);
  ctx.history.FinishUndo(std::move(*step));
  return true;
}

bool RedoEdit(DspContext& ctx) {
  std::optional<EditStep> step = ctx.history.BeginRedo();
  if (!step) return false;
  Replay(ctx, *step, Side::After);
  ctx.history.FinishRedo(std::move(*step));
  return true;
}

}  // namespace dsp
