/*
 * Builds, once, the list of device-image records with their kinds, default wire words, dotted
 * names and display metadata, and answers lookups, range checks and text formatting over it.
 * TableBuilder appends records and a parallel ParamMeta vector in image order. The free helpers
 * (Describe, Percent, Switch and the rest) reach that builder through the file-level pointer
 * `building`, so they work only while BuildRecords runs. After every record is added, offsets are
 * laid out back to back from byte 1422. The result lives in a function-local static, and Meta
 * finds a row's metadata from the row's position in that records vector.
 */
#include "protocol/param_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "protocol/param_meta.h"

namespace dsp {
namespace {

// Narrows to float before taking the bits, so a default such as 0.002 is stored as the nearest
// single-precision value.
uint32_t F(double v) {
  return FloatBits(static_cast<float>(v));
}

// Exact words of the blocks whose defaults are otherwise only known as rounded decimals.
constexpr std::array<uint32_t, 6> kMaxBassBlock = {0x3F800000, 0x3F800000, 0x3F7D554A,
                                                   0xBFFEA8DC, 0x3F800000, 0x3F800000};
// Used unchanged as the default of every output's room filter record (group 5..12, index 29).
constexpr std::array<uint32_t, 6> kRoomFilterBlock = {0x3F800000, 0x3F800000, 0x3F7EFF25,
                                                      0xBFFF7EF1, 0x3F800000, 0x3F800000};
// The compressor record as it leaves the factory: threshold 0 dB, ratio 30, attack 1 ms, release
// 100 ms. The factory worked its coefficients out in single precision, so they differ from
// MakeDynamicsRecord's in the last digits (the release reads back as 99.9968 ms).
constexpr std::array<uint32_t, 7> kCompressorBlock = {
    0x00000000, 0x00000000, 0x3F777777, 0x41A00000, 0x3D4CCCCD, 0x3CA8E6C0, 0x395A7000};

// Phase step of the frequency shifter at 5 Hz.
uint32_t ShiftStep5Hz() {
  // The meaning string and ImageToModelLocked read this back as f = phase * 48000 / (2 pi).
  return F(2.0 * std::numbers::pi * 5.0 / kSampleRate);
}

// Add and AddBlock return a reference to records.back(). The next push_back may move the vector,
// so each caller finishes with the reference (usually by passing it to Describe) before adding
// another record.
class TableBuilder {
 public:
  std::vector<ImageRecordSpec> records;
  std::vector<ParamMeta> metas;  // one per record, in step with records

  // The key is truncated to uint8_t and count is the number of defaults. Callers pass at most
  // kMaxRecordValues words, since defaults has that many slots.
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
    // An empty placeholder keeps metas index-aligned with records. Records never passed to
    // Describe, such as the two image-only ones, keep empty metadata.
    metas.emplace_back();
    return records.back();
  }
  template <size_t N>
  ImageRecordSpec& AddBlock(int g, int i, std::string name, std::string meaning,
                            const std::array<uint32_t, N>& words) {
    // Passes an empty list (count 0) and then fills all N words; N is at most 7, the size of a
    // dynamics record.
    auto& r = Add(g, i, ParamKind::Special, std::move(name), std::move(meaning), {});
    r.count = static_cast<uint8_t>(N);
    for (size_t n = 0; n < N; ++n) r.defaults[n] = words[n];
    return r;
  }
  // The default is given as a fraction and stored as its float word, for example 0.65 for echo
  // level.
  ImageRecordSpec& Hundredths(int g, int i, std::string name, std::string meaning, double def) {
    return Add(g, i, ParamKind::Hundredths, std::move(name), std::move(meaning), {F(def)});
  }
  ImageRecordSpec& Byte(int g, int i, std::string name, std::string meaning, uint32_t def) {
    return Add(g, i, ParamKind::Byte, std::move(name), std::move(meaning), {def});
  }
  // The default word is stored as given, with no unit conversion here.
  ImageRecordSpec& Delay(int g, int i, std::string name, std::string meaning, uint32_t samples) {
    return Add(g, i, ParamKind::DelayMs, std::move(name), std::move(meaning), {samples});
  }
};

// The builder the table is being built by; Describe fills its metadata of the record just added.
TableBuilder* building = nullptr;

// Shapes of the ranges the controls give.
void Describe(ImageRecordSpec& r, double low, double high, double step, std::string unit,
              int decimals, std::string zh, std::string en) {
  // The pointer difference gives the record's index, so r must be an element of building->records
  // and building must be set. at() throws if the index falls outside metas.
  const auto n = static_cast<size_t>(&r - building->records.data());
  building->metas.at(n) =
      ParamMeta{low, high, step, std::move(unit), decimals, std::move(zh), std::move(en)};
}
// Range 0..high in whole steps with unit "%". The master volumes pass 99; room levels pass 500.
void Percent(ImageRecordSpec& r, double high, std::string zh, std::string en) {
  Describe(r, 0, high, 1, "%", 0, std::move(zh), std::move(en));
}
// A switch written as 0 or 1.
void Switch(ImageRecordSpec& r, std::string zh, std::string en) {
  Describe(r, 0, 1, 1, "", 0, std::move(zh), std::move(en));
}
// An on/off or send value written as 0 or 100.
void OnOff(ImageRecordSpec& r, std::string zh, std::string en) {
  Describe(r, 0, 100, 100, "", 0, std::move(zh), std::move(en));
}
// A record its own operation writes: named, without a range.
void Name(ImageRecordSpec& r, std::string zh, std::string en) {
  // A 0..0 range: InRange accepts only 0 and RangeText prints "0..0".
  Describe(r, 0, 0, 0, "", 0, std::move(zh), std::move(en));
}
void Milliseconds(ImageRecordSpec& r, double low, double high, double step, int decimals,
                  std::string zh, std::string en) {
  Describe(r, low, high, step, "ms", decimals, std::move(zh), std::move(en));
}

struct BuiltTable {
  std::vector<ImageRecordSpec> records;
  std::vector<ParamMeta> metas;
};

// The order of the calls below is the image order, and offsets are assigned from it at the end.
// The builder is published through `building` for the helpers' use and cleared before returning.
BuiltTable BuildRecords() {
  using K = ParamKind;
  TableBuilder t;
  building = &t;
  const std::string in[] = {"in1", "in2", "in3", "in4"};
  const auto num = [](int n) { return std::to_string(n); };

  // Group 1: microphones.
  for (int n = 0; n < 4; ++n)
    Percent(
        t.Hundredths(1, 4 + n, "mic." + in[n] + ".volume", "microphone input volume, 0..100", 1.0),
        100, "话筒口" + num(n + 1) + " 音量", "mic " + num(n + 1) + " volume");
  // The noise-gate default 0.002 is stored as a float word; the displayed range is 0..100 in whole
  // steps.
  for (int n = 0; n < 4; ++n)
    Describe(t.Add(1, 8 + n, K::TenThousandths, "mic." + in[n] + ".gate",
                   "microphone input noise-gate threshold, 0..100", {F(0.002)}),
             0, 100, 1, "", 0, "话筒口" + num(n + 1) + " 噪声门",
             "mic " + num(n + 1) + " noise gate");
  Switch(t.Byte(1, 12, "mic.autosub.on", "automatic sub-woofer attenuation on", 0), "自动超低 启用",
         "auto SUB vol decay on");
  Percent(t.Hundredths(1, 13, "mic.autosub.level", "automatic sub-woofer attenuation level", 0.0),
          100, "自动超低 超低比例", "auto SUB vol decay level");
  Percent(t.Hundredths(1, 14, "mic.master.volume", "master microphone volume", 0.5), 99, "话筒音量",
          "mic volume");
  OnOff(t.Hundredths(1, 15, "mic.master.on", "master microphone on: 100 on, 0 muted", 1.0),
        "话筒 开关", "mic on");
  Percent(t.Hundredths(1, 16, "effect.master.volume", "master effect volume", 0.5), 99,
          "效果总音量", "effect volume");
  OnOff(t.Hundredths(1, 17, "effect.master.on", "master effect on: 100 on, 0 muted", 1.0),
        "效果 开关", "effect on");
  struct MicChannel {
    const char* id;
    const char* zh;
    const char* en;
    int bypass, sends, shift;
    double sendDefault;
  };
  // Both channels share one layout at different base indexes. A uses bypass 33, sends 34..37 and
  // shifter/bass 38..44; B uses 60, 61..64 and 65..71. Only A's sends default to 100 (1.0).
  for (const MicChannel& c : {MicChannel{"a", "话筒通道A", "mic channel A", 33, 34, 38, 1.0},
                              MicChannel{"b", "话筒通道B", "mic channel B", 60, 61, 65, 0.0}}) {
    const std::string p = std::string("mic.") + c.id + ".";
    const std::string zh = c.zh, en = c.en;
    Switch(t.Byte(1, c.bypass, p + "eq.bypass", "microphone channel equalizer bypass", 0),
           zh + " 均衡旁通", en + " EQ bypass");
    for (int n = 0; n < 4; ++n)
      OnOff(t.Hundredths(1, c.sends + n, "mic." + in[n] + ".to_" + c.id,
                         "send from the microphone input to the channel: 100 or 0", c.sendDefault),
            "话筒口" + num(n + 1) + " 到" + zh, "mic " + num(n + 1) + " to " + en);
    // The default is the 5 Hz phase step, not a frequency in Hz.
    Name(t.Add(1, c.shift, K::Special, p + "shift.freq",
               "frequency shifter phase step 2*pi*f/48000 (model: shift frequency in Hz, 1 = off)",
               {ShiftStep5Hz()}),
         zh + " 移频", en + " shift frequency");
    // Written with the shift frequency: 1000 / (4 f) - 25 ms for 2..8 Hz.
    Milliseconds(t.Delay(1, c.shift + 1, p + "shift.delay", "frequency shifter delay, ms", 1200), 0,
                 100, 0.01, 2, zh + " 移频延时", en + " shift delay");
    Switch(t.Byte(1, c.shift + 2, p + "shift.off", "frequency shifter off: 1 off, 0 on", 0),
           zh + " 移频关闭", en + " shift off");
    Name(t.Add(1, c.shift + 3, K::Special, p + "maxbass.gain1", "maximum-bass gain (float)",
               {F(1.0)}),
         zh + " 低频增强增益1", en + " max bass gain 1");
    Name(t.Add(1, c.shift + 4, K::Special, p + "maxbass.gain2", "maximum-bass gain (float)",
               {F(1.0)}),
         zh + " 低频增强增益2", en + " max bass gain 2");
    Switch(t.Byte(1, c.shift + 5, p + "maxbass.off", "maximum bass off: 1 off, 0 on", 1),
           zh + " 低频增强关闭", en + " max bass off");
    Name(
        t.AddBlock(1, c.shift + 6, p + "maxbass.filter",
                   "maximum-bass filter block, 6 floats (model: level in whole dB)", kMaxBassBlock),
        zh + " 低频增强", en + " max bass");
  }

  // Group 2: echo of channels A and B, then the master.
  for (int ch = 0; ch < 2; ++ch) {
    // Channel A's echo records occupy 7..13 and channel B's occupy 21..27.
    const int b = ch ? 21 : 7;
    const std::string p = ch ? "echo.b." : "echo.a.";
    const std::string zh = ch ? "话筒通道B " : "话筒通道A ";
    const std::string en = ch ? "mic channel B " : "mic channel A ";
    Switch(t.Byte(2, b, p + "eq.bypass", "echo equalizer bypass", 0), zh + "回声均衡旁通",
           en + "echo EQ bypass");
    Switch(t.Byte(2, b + 1, p + "type", "echo type: 0 mono, 1 stereo", 0), zh + "回声均衡类型",
           en + "echo type");
    Percent(t.Hundredths(2, b + 2, p + "level", "echo level", 0.65), 100, zh + "回声电平",
            en + "echo level");
    Milliseconds(t.Delay(2, b + 3, p + "predelay", "echo pre-delay, ms", 96), 2, 200, 1, 0,
                 zh + "回声预延时", en + "echo predelay");
    Milliseconds(t.Delay(2, b + 4, p + "time", "echo time (interval), ms", 11856), 160, 260, 1, 0,
                 zh + "回声间隔", en + "echo time");
    Describe(t.Hundredths(2, b + 5, p + "start", "echo start volume", 0.88), 40, 100, 1, "%", 0,
             zh + "回声起始音量", en + "echo start volume");
    Describe(t.Hundredths(2, b + 6, p + "decay", "echo volume decay", 0.5), 20, 90, 1, "%", 0,
             zh + "回声衰减比例", en + "echo volume decay");
  }
  Percent(t.Hundredths(2, 28, "echo.master.volume", "master echo volume", 0.8), 99, "回声音量",
          "echo volume");
  OnOff(t.Hundredths(2, 29, "echo.master.on", "master echo on: 100 on, 0 muted", 1.0), "回声 开关",
        "echo on");

  // Group 3: reverb of channels A and B, then the master.
  for (int ch = 0; ch < 2; ++ch) {
    // Channel A's reverb records occupy 7..11 and channel B's occupy 19..23.
    const int b = ch ? 19 : 7;
    const std::string p = ch ? "reverb.b." : "reverb.a.";
    const std::string zh = ch ? "话筒通道B " : "话筒通道A ";
    const std::string en = ch ? "mic channel B " : "mic channel A ";
    Switch(t.Byte(3, b, p + "eq.bypass", "reverb equalizer bypass", 0), zh + "混响均衡旁通",
           en + "reverb EQ bypass");
    Percent(t.Hundredths(3, b + 1, p + "level", "reverb level", 0.12), 100, zh + "混响电平",
            en + "reverb level");
    Milliseconds(t.Delay(3, b + 2, p + "predelay", "reverb pre-delay, ms", 96), 2, 200, 1, 0,
                 zh + "混响预延时", en + "reverb predelay");
    // The slider position; the page shows it as position x 49.6 + 40 ms.
    Describe(t.Hundredths(3, b + 3, p + "time1", "reverb time (written together with time2)", 0.56),
             0, 100, 1, "", 0, zh + "混响时长", en + "reverb time");
    Describe(t.Hundredths(3, b + 4, p + "time2", "reverb time (written together with time1)", 0.56),
             0, 100, 1, "", 0, zh + "混响时长 2", en + "reverb time 2");
  }
  Percent(t.Hundredths(3, 24, "reverb.master.volume", "master reverb volume", 0.5), 99, "混响音量",
          "reverb volume");
  OnOff(t.Hundredths(3, 25, "reverb.master.on", "master reverb on: 100 on, 0 muted", 1.0),
        "混响 开关", "reverb on");

  // Group 4: music and inputs.
  Switch(t.Byte(4, 11, "music.eq.bypass", "music equalizer bypass", 0), "音乐均衡旁通",
         "music EQ bypass");
  Percent(t.Hundredths(4, 12, "music.master.volume", "master music volume", 0.16), 99, "音乐音量",
          "music volume");
  OnOff(t.Hundredths(4, 13, "music.master.on", "master music on: 100 on, 0 muted", 1.0),
        "音乐 开关", "music on");
  Name(t.AddBlock(4, 14, "music.autolevel", "automatic music input level, dynamics record",
                  MakeDynamicsRecord(0.0f, 4.0f, 60.0f, 600.0f)),
       "音乐输入电平自动控制", "auto music input level");
  Switch(t.Byte(4, 15, "music.autolevel.off", "automatic music input level off: 1 off, 0 on", 1),
         "音乐输入电平自动控制 关闭", "auto music input level off");
  // With inTable false, these stay in ImageRecords and FindImageRecord finds them, but
  // ParameterTable, FindParam and FindParamByName skip them.
  t.Add(4, 16, K::Special, "music.reserved16", "carried in the image only", {0}).inTable = false;
  t.Add(4, 17, K::Special, "music.reserved17", "carried in the image only", {F(-25.0)}).inTable =
      false;
  // The default word 5 means pitch 0, since the stored value is pitch + 5. The reference stays
  // valid because no Add comes between this and the hasWire assignment.
  auto& pitch = t.Add(4, 21, K::Special, "music.pitch",
                      "music pitch, last byte pitch + 5 (model: -5..+5)", {5});
  Describe(pitch, -5, 5, 1, "", 0, "音调", "pitch");
  // This makes HasModel false. Writable still accepts the row through its (4, 21) case.
  pitch.hasWire = false;
  Describe(t.Add(4, 22, K::TenThousandths, "music.gate", "music noise gate", {0}), 0, 100, 1, "", 0,
           "噪声门", "noise gate");
  Describe(t.Byte(4, 23, "input.source", "selected input source, 0..13", 11), 0, 13, 1, "", 0,
           "音源选择", "input source");
  // Fourteen sources at indexes 24..37. Dotted names count from src0, while display names count
  // from 1.
  for (int s = 0; s < 14; ++s)
    Percent(t.Hundredths(4, 24 + s, "input.src" + num(s) + ".gain", "input source gain", 1.0), 100,
            "音源" + num(s + 1) + " 增益", "source " + num(s + 1) + " gain");
  Milliseconds(t.Delay(4, 39, "music.lpe.delay", "low-pass enhancer delay, ms", 0), 0, 20, 1, 0,
               "音乐低频延时", "LPF delay");
  Percent(t.Hundredths(4, 40, "music.lpe.gain", "low-pass enhancer gain", 0.0), 300, "音乐低频增益",
          "LPF gain");

  // Groups 5..12: outputs CH1..CH8, one identical layout each.
  const uint32_t channelTypes[8] = {1, 0, 7, 6, 5, 4, 3, 2};
  for (int ch = 1; ch <= 8; ++ch) {
    // Output channel 1 lands in group 5 and channel 8 in group 12.
    const int g = 4 + ch;
    const std::string p = "out" + num(ch) + ".";
    const std::string zh = "输出" + num(ch) + " ", en = "output " + num(ch) + " ";
    Switch(t.Byte(g, 15, p + "eq.bypass", "output equalizer bypass", 0), zh + "均衡旁通",
           en + "EQ bypass");
    Describe(t.Byte(g, 16, p + "type", "channel type 0..7 (L, R, SL, SR, SUB, CEN, SBL, SBR)",
                    channelTypes[ch - 1]),
             0, 7, 1, "", 0, zh + "声道类型", en + "channel type");
    Name(t.Add(g, 17, K::Special, p + "delay.mode",
               "delay mode, two floats (model: 1 channel delay, 0 high-frequency delay)",
               {F(1.0), F(0.0)}),
         zh + "延时模式", en + "delay mode");
    Milliseconds(t.Delay(g, 18, p + "delay.time", "channel delay, ms", 96), 1.4, 100, 0.1, 1,
                 zh + "延时时间", en + "delay time");
    Switch(t.Byte(g, 19, p + "delay.off", "delay off: 1 off, 0 on", 1), zh + "延时关闭",
           en + "delay off");
    Percent(t.Hundredths(g, 20, p + "mix.mic", "direct microphone level into the output", 1.0), 100,
            zh + "直达声音量", en + "direct volume");
    Percent(t.Hundredths(g, 21, p + "mix.reverb", "reverb level into the output", 1.0), 100,
            zh + "混响音量", en + "reverb volume");
    Percent(t.Hundredths(g, 22, p + "mix.echo", "echo level into the output", 1.0), 100,
            zh + "回声音量", en + "echo volume");
    Percent(t.Hundredths(g, 23, p + "mix.music", "music level into the output", 1.0), 100,
            zh + "音乐音量", en + "music volume");
    Percent(
        t.Hundredths(g, 24, p + "room.level", "channel level set by the surround room page", 1.0),
        500, zh + "声场电平", en + "room level");
    // A step of 200 over -100..100 lets InRange accept only -100 and 100. For 0, (0 + 100) / 200 =
    // 0.5 is not a whole step.
    Describe(t.Hundredths(g, 25, p + "phase", "phase: 100 normal, -100 inverted", 1.0), -100, 100,
             200, "", 0, zh + "反相", en + "phase");
    OnOff(t.Hundredths(g, 26, p + "on", "channel on: 100 on, 0 muted", 1.0), zh + "开关",
          en + "on");
    // All eight outputs and the record output (13, 10) start from the same compressor words.
    Name(t.AddBlock(g, 27, p + "comp",
                    "compressor record (model: threshold, ratio, attack, release)",
                    kCompressorBlock),
         zh + "压限", en + "compressor");
    Switch(t.Byte(g, 28, p + "comp.off", "compressor off: 1 off, 0 on", 1), zh + "压限关闭",
           en + "compressor off");
    Name(t.AddBlock(g, 29, p + "room.filter", "room correction filter block, 6 floats",
                    kRoomFilterBlock),
         zh + "声场滤波", en + "room filter");
  }

  // Group 13: record output.
  Switch(t.Byte(13, 5, "rec.eq.bypass", "record equalizer bypass", 0), "录音输出 均衡旁通",
         "record output EQ bypass");
  Percent(t.Hundredths(13, 6, "rec.mix.mic", "direct microphone level into the record output", 1.0),
          100, "录音输出 直达声音量", "record output direct volume");
  Percent(t.Hundredths(13, 7, "rec.mix.reverb", "reverb level into the record output", 1.0), 100,
          "录音输出 混响音量", "record output reverb volume");
  Percent(t.Hundredths(13, 8, "rec.mix.echo", "echo level into the record output", 1.0), 100,
          "录音输出 回声音量", "record output echo volume");
  Percent(t.Hundredths(13, 9, "rec.mix.music", "music level into the record output", 1.0), 100,
          "录音输出 音乐音量", "record output music volume");
  Name(t.AddBlock(13, 10, "rec.comp", "record compressor record (model as the output compressors)",
                  kCompressorBlock),
       "录音输出 压限", "record output compressor");
  Switch(t.Byte(13, 11, "rec.comp.off", "record compressor off: 1 off, 0 on", 1),
         "录音输出 压限关闭", "record output compressor off");
  Percent(t.Hundredths(13, 12, "rec.level", "record output level", 1.0), 100, "录音电平",
          "record level");

  // Group 14: features.
  struct Band {
    const char* id;
    const char* meaning;
    int index;
    double def, gainDef, low, high;
    const char* zh;
    const char* en;
  };
  // Each band takes two indexes: low 0..1, mid 2..3, high 4..5. Frequency and gain are plain float
  // words.
  for (const Band& b : {Band{"low", "low", 0, 200, 3, 70, 450, "低频", "low"},
                        Band{"mid", "middle", 2, 1500, 3, 800, 5000, "中频", "mid"},
                        Band{"high", "high", 4, 3200, 5, 3200, 18000, "高频", "high"}}) {
    const std::string p = std::string("feat.") + b.id;
    const std::string zh = std::string("话筒激励 ") + b.zh, en = std::string("mic exciter ") + b.en;
    Describe(t.Add(14, b.index, K::Float, p + ".freq",
                   std::string(b.meaning) + " band frequency, Hz", {F(b.def)}),
             b.low, b.high, 1, "Hz", 0, zh + "频率", en + " frequency");
    Describe(t.Add(14, b.index + 1, K::Float, p + ".gain",
                   std::string(b.meaning) + " band gain, dB", {F(b.gainDef)}),
             0, 12, 1, "dB", 0, zh + "增益", en + " gain");
  }
  Percent(t.Hundredths(14, 6, "feat.exciter.gain", "exciter gain, percent", 0.36), 100, "谐波增益",
          "exciter gain");
  Percent(t.Hundredths(14, 7, "feat.exciter.harmony", "exciter harmony, percent", 1.0), 100,
          "谐波次数比", "exciter harmony");
  Percent(t.Hundredths(14, 8, "feat.exciter.mix", "exciter mix, percent", 1.0), 100, "谐波混合比",
          "exciter mix");
  Percent(t.Hundredths(14, 9, "feat.exciter.level", "exciter level, percent", 1.0), 100,
          "谐波总音量", "exciter level");
  Switch(t.Byte(14, 10, "feat.eq.on", "features equalizer on", 0), "均衡启用", "features EQ on");
  Switch(t.Byte(14, 11, "feat.exciter.on", "exciter on", 1), "激励启用", "exciter on");

  // Each record is 3 header bytes plus 4 per word. The first record (1, 4) has one word, so it
  // sits at 1422..1428 and the next starts at 1429.
  uint16_t offset = 1422;
  for (auto& r : t.records) {
    r.offset = offset;
    offset = static_cast<uint16_t>(offset + r.Size());
  }
  // Any helper called after this point would dereference a null builder.
  building = nullptr;
  return {std::move(t.records), std::move(t.metas)};
}

// Built on the first call. C++ makes concurrent first callers wait for that initialization, and
// the table never changes afterwards.
const BuiltTable& Built() {
  static const BuiltTable table = BuildRecords();
  return table;
}

}  // namespace

// Word order is threshold, 0, 1 - 1/ratio, 20, 0.05, attack coefficient, release coefficient. For
// example, ratio 4 gives 0.75, and DeriveDynamics recovers 1 / (1 - 0.75) = 4.
std::array<uint32_t, kMaxRecordValues> MakeDynamicsRecord(float thresholdDb, float ratio,
                                                          float attackMs, float releaseMs) {
  const auto coefficient = [](float ms) {
    // At 48 samples per ms, 60 ms gives 1 - exp(-1/2880); the log in DeriveDynamics inverts this
    // back to 60.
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
  return Built().records;
}

// row must be an element of ImageRecords(), because its address is subtracted from the vector's
// data. A copied row does not qualify.
const ParamMeta& Meta(const ParamRow& row) {
  const BuiltTable& t = Built();
  const auto n = static_cast<size_t>(&row - t.records.data());
  return t.metas.at(n);
}

// The pitch row has no model cell (hasWire false) but is still accepted as writable.
bool Writable(const ParamRow& row) {
  return row.HasModel() || (row.inTable && row.key == ParamKey{4, 21});
}

// Clamps to the metadata range, so a Name record always clamps to 0.
double ClampToRange(const ParamRow& row, double value) {
  const ParamMeta& m = Meta(row);
  return std::clamp(value, m.minimum, m.maximum);
}

// Holds pointers into Built()'s records, which stay put because that vector is never modified
// after construction.
const std::vector<const ParamRow*>& ParameterTable() {
  static const std::vector<const ParamRow*> rows = [] {
    std::vector<const ParamRow*> out;
    for (const auto& r : ImageRecords())
      if (r.inTable) out.push_back(&r);
    return out;
  }();
  return rows;
}

// A linear scan over the table rows; image-only records are never returned.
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

// Ends get a 1e-9 tolerance. Every kind except Float and DelayMs must be a whole number. Steps are
// checked only when step > 1, so the 0.01 step of the shifter delay is not enforced. For example,
// echo start 39 fails the 40 minimum, and phase 0 fails its step of 200.
bool InRange(const ParamRow& row, double value) {
  const ParamMeta& m = Meta(row);
  if (!std::isfinite(value) || value < m.minimum - 1e-9 || value > m.maximum + 1e-9) return false;
  const bool whole = row.kind != ParamKind::Float && row.kind != ParamKind::DelayMs;
  if (whole && value != std::floor(value)) return false;
  if (m.step > 1) {
    const double steps = (value - m.minimum) / m.step;
    if (std::fabs(steps - std::round(steps)) > 1e-9) return false;
  }
  return true;
}

namespace {
// Fixed-point text with exactly `decimals` digits after the point.
std::string Number(double v, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}
// The range's ends with as many decimals as they need ("1.4", "100", "0.01").
std::string Bound(double v) {
  // Formats with two decimals and then trims. "1.40" becomes "1.4", and "100.00" becomes "100"
  // because trimming stops at the point before the point itself is dropped.
  std::string s = Number(v, 2);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}
}  // namespace

// For example "160..260 ms" for echo time, or "-100..100 in steps of 200" for phase.
std::string RangeText(const ParamRow& row) {
  const ParamMeta& m = Meta(row);
  std::string s = Bound(m.minimum) + ".." + Bound(m.maximum);
  if (m.step > 1) s += " in steps of " + Bound(m.step);
  if (!m.unit.empty()) s += " " + m.unit;
  return s;
}

// A value such as -0.3 at 0 decimals prints as "-0", which is shown as "0". The "%" unit is
// attached without a space ("65%"); other units get one ("12.00 ms").
std::string ValueText(const ParamRow& row, double value) {
  const ParamMeta& m = Meta(row);
  std::string s = Number(value, m.decimals);
  if (s == "-0") s = "0";
  if (!m.unit.empty()) s += (m.unit == "%" ? "" : " ") + m.unit;
  return s;
}

// Language 0 selects the zh name and any other value selects en. An empty name falls back to the
// dotted name, as for the image-only records.
const std::string& DisplayName(const ParamRow& row, int language) {
  const std::string& name = language == 0 ? Meta(row).zh : Meta(row).en;
  return name.empty() ? row.name : name;
}

// Values outside the listed enumerators fall through to "?".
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
