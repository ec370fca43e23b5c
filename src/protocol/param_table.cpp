#include "protocol/param_table.h"

#include <cmath>
#include <numbers>

namespace dsp {
namespace {

uint32_t F(double v) {
  return FloatBits(static_cast<float>(v));
}

// Exact words of the blocks whose defaults are otherwise only known as rounded decimals.
constexpr std::array<uint32_t, 6> kMaxBassBlock = {0x3F800000, 0x3F800000, 0x3F7D554A,
                                                   0xBFFEA8DC, 0x3F800000, 0x3F800000};
constexpr std::array<uint32_t, 6> kRoomFilterBlock = {0x3F800000, 0x3F800000, 0x3F7EFF25,
                                                      0xBFFF7EF1, 0x3F800000, 0x3F800000};
// The compressor record as it leaves the factory: threshold 0 dB, ratio 30, attack 1 ms, release
// 100 ms. The factory worked its coefficients out in single precision, so they differ from
// MakeDynamicsRecord's in the last digits (the release reads back as 99.9968 ms).
constexpr std::array<uint32_t, 7> kCompressorBlock = {
    0x00000000, 0x00000000, 0x3F777777, 0x41A00000, 0x3D4CCCCD, 0x3CA8E6C0, 0x395A7000};

// Phase step of the frequency shifter at 5 Hz.
uint32_t ShiftStep5Hz() {
  return F(2.0 * std::numbers::pi * 5.0 / kSampleRate);
}

class TableBuilder {
 public:
  std::vector<ImageRecordSpec> records;

  ImageRecordSpec& Add(int g, int i, ParamKind kind, std::string name, std::string meaning,
                       std::initializer_list<uint32_t> defaults) {
    ImageRecordSpec r;
    r.key = {static_cast<uint8_t>(g), static_cast<uint8_t>(i)};
    r.kind = kind;
    r.count = static_cast<uint8_t>(defaults.size());
    int n = 0;
    for (uint32_t w : defaults) r.defaults[n++] = w;
    r.name = std::move(name);
    r.meaning = std::move(meaning);
    records.push_back(std::move(r));
    return records.back();
  }
  template <size_t N>
  ImageRecordSpec& AddBlock(int g, int i, std::string name, std::string meaning,
                            const std::array<uint32_t, N>& words) {
    auto& r = Add(g, i, ParamKind::Special, std::move(name), std::move(meaning), {});
    r.count = static_cast<uint8_t>(N);
    for (size_t n = 0; n < N; ++n) r.defaults[n] = words[n];
    return r;
  }
  void Hundredths(int g, int i, std::string name, std::string meaning, double def) {
    Add(g, i, ParamKind::Hundredths, std::move(name), std::move(meaning), {F(def)});
  }
  void Byte(int g, int i, std::string name, std::string meaning, uint32_t def) {
    Add(g, i, ParamKind::Byte, std::move(name), std::move(meaning), {def});
  }
  void Delay(int g, int i, std::string name, std::string meaning, uint32_t samples) {
    Add(g, i, ParamKind::DelayMs, std::move(name), std::move(meaning), {samples});
  }
};

std::vector<ImageRecordSpec> BuildRecords() {
  using K = ParamKind;
  TableBuilder t;
  const std::string in[] = {"in1", "in2", "in3", "in4"};

  // Group 1: microphones.
  for (int n = 0; n < 4; ++n)
    t.Hundredths(1, 4 + n, "mic." + in[n] + ".volume", "microphone input volume, 0..100", 1.0);
  for (int n = 0; n < 4; ++n)
    t.Add(1, 8 + n, K::TenThousandths, "mic." + in[n] + ".gate",
          "microphone input noise-gate threshold, 0..100", {F(0.002)});
  t.Byte(1, 12, "mic.autosub.on", "automatic sub-woofer attenuation on", 0);
  t.Hundredths(1, 13, "mic.autosub.level", "automatic sub-woofer attenuation level", 0.0);
  t.Hundredths(1, 14, "mic.master.volume", "master microphone volume", 0.5);
  t.Hundredths(1, 15, "mic.master.on", "master microphone on: 100 on, 0 muted", 1.0);
  t.Hundredths(1, 16, "effect.master.volume", "master effect volume", 0.5);
  t.Hundredths(1, 17, "effect.master.on", "master effect on: 100 on, 0 muted", 1.0);
  struct MicChannel {
    const char* id;
    int bypass, sends, shift;
    double sendDefault;
  };
  for (const MicChannel& c : {MicChannel{"a", 33, 34, 38, 1.0}, MicChannel{"b", 60, 61, 65, 0.0}}) {
    const std::string p = std::string("mic.") + c.id + ".";
    t.Byte(1, c.bypass, p + "eq.bypass", "microphone channel equalizer bypass", 0);
    for (int n = 0; n < 4; ++n)
      t.Hundredths(1, c.sends + n, "mic." + in[n] + ".to_" + c.id,
                   "send from the microphone input to the channel: 100 or 0", c.sendDefault);
    t.Add(1, c.shift, K::Special, p + "shift.freq",
          "frequency shifter phase step 2*pi*f/48000 (model: shift frequency in Hz, 1 = off)",
          {ShiftStep5Hz()});
    t.Delay(1, c.shift + 1, p + "shift.delay", "frequency shifter delay, ms", 1200);
    t.Byte(1, c.shift + 2, p + "shift.off", "frequency shifter off: 1 off, 0 on", 0);
    t.Add(1, c.shift + 3, K::Special, p + "maxbass.gain1", "maximum-bass gain (float)", {F(1.0)});
    t.Add(1, c.shift + 4, K::Special, p + "maxbass.gain2", "maximum-bass gain (float)", {F(1.0)});
    t.Byte(1, c.shift + 5, p + "maxbass.off", "maximum bass off: 1 off, 0 on", 1);
    t.AddBlock(1, c.shift + 6, p + "maxbass.filter",
               "maximum-bass filter block, 6 floats (model: level in whole dB)", kMaxBassBlock);
  }

  // Group 2: echo of channels A and B, then the master.
  for (int ch = 0; ch < 2; ++ch) {
    const int b = ch ? 21 : 7;
    const std::string p = ch ? "echo.b." : "echo.a.";
    t.Byte(2, b, p + "eq.bypass", "echo equalizer bypass", 0);
    t.Byte(2, b + 1, p + "type", "echo type: 0 mono, 1 stereo", 0);
    t.Hundredths(2, b + 2, p + "level", "echo level", 0.65);
    t.Delay(2, b + 3, p + "predelay", "echo pre-delay, ms", 96);
    t.Delay(2, b + 4, p + "time", "echo time (interval), ms", 11856);
    t.Hundredths(2, b + 5, p + "start", "echo start volume", 0.88);
    t.Hundredths(2, b + 6, p + "decay", "echo volume decay", 0.5);
  }
  t.Hundredths(2, 28, "echo.master.volume", "master echo volume", 0.8);
  t.Hundredths(2, 29, "echo.master.on", "master echo on: 100 on, 0 muted", 1.0);

  // Group 3: reverb of channels A and B, then the master.
  for (int ch = 0; ch < 2; ++ch) {
    const int b = ch ? 19 : 7;
    const std::string p = ch ? "reverb.b." : "reverb.a.";
    t.Byte(3, b, p + "eq.bypass", "reverb equalizer bypass", 0);
    t.Hundredths(3, b + 1, p + "level", "reverb level", 0.12);
    t.Delay(3, b + 2, p + "predelay", "reverb pre-delay, ms", 96);
    t.Hundredths(3, b + 3, p + "time1", "reverb time (written together with time2)", 0.56);
    t.Hundredths(3, b + 4, p + "time2", "reverb time (written together with time1)", 0.56);
  }
  t.Hundredths(3, 24, "reverb.master.volume", "master reverb volume", 0.5);
  t.Hundredths(3, 25, "reverb.master.on", "master reverb on: 100 on, 0 muted", 1.0);

  // Group 4: music and inputs.
  t.Byte(4, 11, "music.eq.bypass", "music equalizer bypass", 0);
  t.Hundredths(4, 12, "music.master.volume", "master music volume", 0.16);
  t.Hundredths(4, 13, "music.master.on", "master music on: 100 on, 0 muted", 1.0);
  t.AddBlock(4, 14, "music.autolevel", "automatic music input level, dynamics record",
             MakeDynamicsRecord(0.0f, 4.0f, 60.0f, 600.0f));
  t.Byte(4, 15, "music.autolevel.off", "automatic music input level off: 1 off, 0 on", 1);
  t.Add(4, 16, K::Special, "music.reserved16", "carried in the image only", {0}).inTable = false;
  t.Add(4, 17, K::Special, "music.reserved17", "carried in the image only", {F(-25.0)}).inTable =
      false;
  t.Add(4, 21, K::Special, "music.pitch", "music pitch, last byte pitch + 5 (model: -5..+5)", {5})
      .hasWire = false;
  t.Add(4, 22, K::TenThousandths, "music.gate", "music noise gate", {0});
  t.Byte(4, 23, "input.source", "selected input source, 0..13", 11);
  for (int s = 0; s < 14; ++s)
    t.Hundredths(4, 24 + s, "input.src" + std::to_string(s) + ".gain", "input source gain", 1.0);
  t.Delay(4, 39, "music.lpe.delay", "low-pass enhancer delay, ms", 0);
  t.Hundredths(4, 40, "music.lpe.gain", "low-pass enhancer gain", 0.0);

  // Groups 5..12: outputs CH1..CH8, one identical layout each.
  const uint32_t channelTypes[8] = {1, 0, 7, 6, 5, 4, 3, 2};
  for (int ch = 1; ch <= 8; ++ch) {
    const int g = 4 + ch;
    const std::string p = "out" + std::to_string(ch) + ".";
    t.Byte(g, 15, p + "eq.bypass", "output equalizer bypass", 0);
    t.Byte(g, 16, p + "type", "channel type 0..7 (L, R, SL, SR, SUB, CEN, SBL, SBR)",
           channelTypes[ch - 1]);
    t.Add(g, 17, K::Special, p + "delay.mode",
          "delay mode, two floats (model: 1 channel delay, 0 high-frequency delay)",
          {F(1.0), F(0.0)});
    t.Delay(g, 18, p + "delay.time", "channel delay, ms", 96);
    t.Byte(g, 19, p + "delay.off", "delay off: 1 off, 0 on", 1);
    t.Hundredths(g, 20, p + "mix.mic", "direct microphone level into the output", 1.0);
    t.Hundredths(g, 21, p + "mix.reverb", "reverb level into the output", 1.0);
    t.Hundredths(g, 22, p + "mix.echo", "echo level into the output", 1.0);
    t.Hundredths(g, 23, p + "mix.music", "music level into the output", 1.0);
    t.Hundredths(g, 24, p + "room.level", "channel level set by the surround room page", 1.0);
    t.Hundredths(g, 25, p + "phase", "phase: 100 normal, -100 inverted", 1.0);
    t.Hundredths(g, 26, p + "on", "channel on: 100 on, 0 muted", 1.0);
    t.AddBlock(g, 27, p + "comp", "compressor record (model: threshold, ratio, attack, release)",
               kCompressorBlock);
    t.Byte(g, 28, p + "comp.off", "compressor off: 1 off, 0 on", 1);
    t.AddBlock(g, 29, p + "room.filter", "room correction filter block, 6 floats",
               kRoomFilterBlock);
  }

  // Group 13: record output.
  t.Byte(13, 5, "rec.eq.bypass", "record equalizer bypass", 0);
  t.Hundredths(13, 6, "rec.mix.mic", "direct microphone level into the record output", 1.0);
  t.Hundredths(13, 7, "rec.mix.reverb", "reverb level into the record output", 1.0);
  t.Hundredths(13, 8, "rec.mix.echo", "echo level into the record output", 1.0);
  t.Hundredths(13, 9, "rec.mix.music", "music level into the record output", 1.0);
  t.AddBlock(13, 10, "rec.comp", "record compressor record (model as the output compressors)",
             kCompressorBlock);
  t.Byte(13, 11, "rec.comp.off", "record compressor off: 1 off, 0 on", 1);
  t.Hundredths(13, 12, "rec.level", "record output level", 1.0);

  // Group 14: features.
  t.Add(14, 0, K::Float, "feat.low.freq", "low band frequency, Hz", {F(200.0)});
  t.Add(14, 1, K::Float, "feat.low.gain", "low band gain, dB", {F(3.0)});
  t.Add(14, 2, K::Float, "feat.mid.freq", "middle band frequency, Hz", {F(1500.0)});
  t.Add(14, 3, K::Float, "feat.mid.gain", "middle band gain, dB", {F(3.0)});
  t.Add(14, 4, K::Float, "feat.high.freq", "high band frequency, Hz", {F(3200.0)});
  t.Add(14, 5, K::Float, "feat.high.gain", "high band gain, dB", {F(5.0)});
  t.Hundredths(14, 6, "feat.exciter.gain", "exciter gain, percent", 0.36);
  t.Hundredths(14, 7, "feat.exciter.harmony", "exciter harmony, percent", 1.0);
  t.Hundredths(14, 8, "feat.exciter.mix", "exciter mix, percent", 1.0);
  t.Hundredths(14, 9, "feat.exciter.level", "exciter level, percent", 1.0);
  t.Byte(14, 10, "feat.eq.on", "features equalizer on", 0);
  t.Byte(14, 11, "feat.exciter.on", "exciter on", 1);

  uint16_t offset = 1422;
  for (auto& r : t.records) {
    r.offset = offset;
    offset = static_cast<uint16_t>(offset + r.Size());
  }
  return t.records;
}

}  // namespace

std::array<uint32_t, kMaxRecordValues> MakeDynamicsRecord(float thresholdDb, float ratio,
                                                          float attackMs, float releaseMs) {
  const auto coefficient = [](float ms) {
    return FloatBits(static_cast<float>(1.0 - std::exp(-1.0 / (static_cast<double>(ms) * 48.0))));
  };
  return {FloatBits(thresholdDb),
          0u,
          FloatBits(1.0f - 1.0f / ratio),
          FloatBits(20.0f),
          FloatBits(0.05f),
          coefficient(attackMs),
          coefficient(releaseMs)};
}

const std::vector<ImageRecordSpec>& ImageRecords() {
  static const std::vector<ImageRecordSpec> records = BuildRecords();
  return records;
}

const std::vector<const ParamRow*>& ParameterTable() {
  static const std::vector<const ParamRow*> rows = [] {
    std::vector<const ParamRow*> out;
    for (const auto& r : ImageRecords())
      if (r.inTable) out.push_back(&r);
    return out;
  }();
  return rows;
}

const ParamRow* FindParam(ParamKey key) {
  for (const ParamRow* row : ParameterTable())
    if (row->key == key) return row;
  return nullptr;
}

const ParamRow* FindParamByName(std::string_view name) {
  for (const ParamRow* row : ParameterTable())
    if (row->name == name) return row;
  return nullptr;
}

const ImageRecordSpec* FindImageRecord(ParamKey key) {
  for (const auto& r : ImageRecords())
    if (r.key == key) return &r;
  return nullptr;
}

std::string_view KindName(ParamKind kind) {
  switch (kind) {
    case ParamKind::Special:
      return "special";
    case ParamKind::Hundredths:
      return "hundredths";
    case ParamKind::Float:
      return "float";
    case ParamKind::Byte:
      return "byte";
    case ParamKind::DelayMs:
      return "delay_ms";
    case ParamKind::TenThousandths:
      return "ten_thousandths";
  }
  return "?";
}

}  // namespace dsp
