// The compressor/limiter of each output (0..7) and of the record output (8): its record write
// and the values last written, which the pages show and the output linking compares.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "protocol/context.h"
#include "protocol/param_table.h"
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
constexpr int kCompressorSettings = 4;
// The values with one setting replaced, as a slider of the compressor pages changes them.
DynamicsValues WithSetting(DynamicsValues values, CompressorSetting which, float value);

// One move of a compressor control. Every dynamics record (the output and record compressors and
// the automatic music level) is changed this way: the record's words as the processor holds them,
// with only the moved setting's word computed anew. The settings the user did not touch are sent
// exactly as held, fractional times included; nothing is cut to whole milliseconds. A moved value
// that would make the record non-finite (see DynamicsWritable) is not written.
std::array<uint32_t, kMaxRecordValues> MovedDynamicsRecord(const DspContext& ctx, ParamKey record,
                                                           CompressorSetting which, float value);
// Writes MovedDynamicsRecord to `record` and keeps the model's derived values in step.
void MoveDynamics(DspContext& ctx, ParamKey record, CompressorSetting which, float value);
// MoveDynamics on a compressor channel (0..7 outputs, 8 the record output).
void MoveCompressor(DspContext& ctx, int channel, CompressorSetting which, float value);
// Writes the record of `source` with one setting moved to every key of `targets`, as the output
// linking applies one move to several outputs.
void MoveDynamicsTo(DspContext& ctx, ParamKey source, std::span<const ParamKey> targets,
                    CompressorSetting which, float value);
ParamKey CompressorKey(int channel);

// The sliders of every compressor control: threshold -60..0 dB, ratio 10..300 tenths (1.0:1 to
// 30.0:1), attack 1..100 ms, release 1..1000 ms; where each starts before the first refresh.
struct DynamicsSlider {
  int low, high, start;
};
DynamicsSlider DynamicsSliderRange(CompressorSetting which);
// A held value on its slider: fractions dropped, held to the range. Values read back from a
// record come a hair short (29.99998 for 30, 99.9968 ms for the factory's 100 ms release), which
// must not lose a whole step.
int DynamicsSliderPosition(CompressorSetting which, float value);
// The value a slider position stands for (the ratio slider holds tenths).
float DynamicsSliderValue(CompressorSetting which, int position);

// The one display rule of dynamics values on every page and window: times and thresholds with
// one decimal when the held value has a fraction of a tenth or more ("2.5ms", "250.5ms"),
// otherwise whole ("100ms" also for the factory release that reads back as 99.9968 ms); the
// ratio always with one decimal ("4.0:1").
std::string DynamicsValueText(CompressorSetting which, float value);

// False for a ratio, attack or release of 0 or below, or any non-finite value.
bool DynamicsWritable(float thresholdDb, float ratio, float attackMs, float releaseMs);

}  // namespace dsp
