// The compressor/limiter of each output (0..7) and of the record output (8): its record write
// and the values last written, which the pages show and the output linking compares.
#pragma once

#include "protocol/context.h"
#include "protocol/parameter_model.h"

namespace dsp {

constexpr int kCompressorChannels = 9;  // outputs 0..7 and the record output
constexpr int kRecordCompressor = 8;

// Stores the four values as the channel's current ones and writes the seven-value record to
// key::Output(c).comp, or key::kRecord.comp for the record output. Channels outside 0..8 are
// ignored, and so are values that would make the record non-finite (see DynamicsWritable).
void WriteCompressor(DspContext& ctx, int channel, float thresholdDb, float ratio, float attackMs,
                     float releaseMs);
// The channel's current values: the model's derived values of its record, which every write
// and every whole-image read keep up to date (the default image's until then).
DynamicsValues CompressorValues(const DspContext& ctx, int channel);
enum class CompressorSetting { Threshold, Ratio, Attack, Release };
// The values with one setting replaced, as a slider of the compressor pages changes them.
DynamicsValues WithSetting(DynamicsValues values, CompressorSetting which, float value);

// False for a ratio, attack or release of 0 or below, or any non-finite value.
bool DynamicsWritable(float thresholdDb, float ratio, float attackMs, float releaseMs);

}  // namespace dsp
