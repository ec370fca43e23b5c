/*
 * Builds and runs the features window: four group boxes laid out from the kSliders and kChecks
 * tables, plus a CompressorControls block for the automatic music level. Refresh copies the model
 * into every control with their signals suppressed, so only user actions write. Slider moves go
 * through OnSliderMoved and check box clicks through OnCheckClicked, while the auto-level controls
 * call MoveDynamics themselves. Sliders and value labels are kept in maps keyed by control id,
 * which Refresh and both handlers look up.
 */
#include "dynamics/ui/features_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "app/console_app.h"
#include "app/tool_window_util.h"
#include "dynamics/features.h"
#include "eq/eq_banks.h"
#include "protocol/context.h"
#include "protocol/write_path.h"
#include "speakers/output_ops.h"
#include "widgets/compressor_controls.h"
#include "widgets/table_range.h"
#include "widgets/value_text.h"

namespace dsp::gui {

namespace {

enum class Group { Exciter, MaxBass, AutoSub, AutoLevel };

// How a slider shows its value: from the model at a refresh, and from the position on a move.
enum class Show { HzFloat, DbFloat, Percent, MinusDb, Ms };

// One slider row: the control ids of the slider, its caption and its value label; its starting
// position; the group box it joins; and how its value text is formatted.
struct SliderSpec {
  int id;
  int minimum, maximum;  // only for the sliders without a parameter row (SliderKey)
  int initial;
  int captionId;
  const char* zh;
  const char* en;
  int valueId;
  // A hidden row is still built, registered and refreshed; it is only not shown.
  bool hidden;
  Group group;
  Show show;
};

// Within each group, rows follow this table's order. The 1063 row has no caption of its own: the
// microphone maximum-bass check box stands in for it, so its captionId, zh and en are unused.
constexpr std::array<SliderSpec, 15> kSliders{{
    {1043, 0, 0, 70, 1237, "低频", "LowF", 1006, false, Group::Exciter, Show::HzFloat},
    {1049, 0, 0, 0, 1132, "增益", "Gain", 1010, false, Group::Exciter, Show::DbFloat},
    {1055, 0, 0, 800, 1138, "中频", "MidF", 1012, false, Group::Exciter, Show::HzFloat},
    {1056, 0, 0, 0, 1139, "增益", "Gain", 1019, false, Group::Exciter, Show::DbFloat},
    {1057, 0, 0, 3200, 1140, "高频", "HighF", 1240, false, Group::Exciter, Show::HzFloat},
    {1058, 0, 0, 0, 1141, "增益", "Gain", 1022, false, Group::Exciter, Show::DbFloat},
    {1059, 0, 0, 0, 1142, "谐波增益", "Gain", 1023, false, Group::Exciter, Show::Percent},
    {1060, 0, 0, 0, 1143, "谐波次数比", "Harmony", 1024, false, Group::Exciter, Show::Percent},
    {1061, 0, 0, 0, 1144, "谐波混合比", "Mix", 1025, false, Group::Exciter, Show::Percent},
    {1062, 0, 0, 0, 1145, "谐波总音量", "Level", 1026, true, Group::Exciter, Show::Percent},
    {1063, 0, 40, 0, 0, nullptr, nullptr, 1027, false, Group::Exciter, Show::MinusDb},
    {1046, 20, 300, 30, 1002, "音乐低频频率", "LPF Frequency", 1008, false, Group::MaxBass,
     Show::HzFloat},
    {1047, 0, 0, 0, 1003, "音乐低频延时", "LPF Delay", 1004, false, Group::MaxBass, Show::Ms},
    {1048, 0, 0, 0, 1131, "音乐低频增益", "LPF Gain", 1009, false, Group::MaxBass, Show::Percent},
    {1050, 0, 0, 0, 1133, "超低比例", "SUB Vol", 1011, false, Group::AutoSub, Show::Percent},
}};
// The automatic music input level: the compressor controls; its ratio row is hidden.
const CompressorControls::Rows kAutoLevelRows = {{{1134, 1051, 1014, "输入电平限制", "Valid Level"},
                                                  {1135, 1052, 1015, "比率", "Ratio"},
                                                  {1136, 1053, 1016, "启动时间", "Attack time"},
                                                  {1137, 1054, 1017, "释放时间", "Release time"}}};

constexpr ParamKey kAutoLevel = key::kAutoLevel;

// The parameter a slider writes, whose table row gives its range; none for the maximum bass
// level and the enhancer frequency, which live in the filter memory.
std::optional<ParamKey> SliderKey(int id) {
  // The six equalizer sliders map in order onto kFeatureEqKeys, so 1055 gives the middle frequency
  // key.
  static constexpr std::array<int, 6> kEq{1043, 1049, 1055, 1056, 1057, 1058};
  if (const auto* it = std::find(kEq.begin(), kEq.end(), id); it != kEq.end())
    return kFeatureEqKeys[static_cast<size_t>(it - kEq.begin())];
  // 1059..1062 map in order onto kExciterKeys, so 1062 gives the level key.
  if (id >= 1059 && id <= 1062) return kExciterKeys[static_cast<size_t>(id - 1059)];
  switch (id) {
    case 1047:
      return key::kLowPassEnhancerDelay;
    case 1048:
      return key::kLowPassEnhancerGain;
    case 1050:
      return key::kAutoSubLevel;
    default:
      return std::nullopt;
  }
}
constexpr ParamKey kMaxBassCell = key::MicChannel(0).maxBassFilter;  // holds the level in dB

// The check boxes: the key they write and whether a checked box means the value 1 ("on") or 0
// (an "off" flag that is clear).
struct CheckSpec {
  int id;
  const char* zh;
  const char* en;
  ParamKey key;
  bool checkedMeansZero;
  Group group;
};
constexpr std::array<CheckSpec, 5> kChecks{{
    {1041, "均衡启用", "EQ ON", key::kFeatureEqOn, false, Group::Exciter},
    {1040, "激励启用", "Exciter ON ", key::kExciterOn, false, Group::Exciter},
    {1045, "话筒低频增强", "Mic Max Bass ", key::MicChannel(0).maxBassOff, true, Group::Exciter},
    {1042, "启用", "ON", key::kAutoSubOn, false, Group::AutoSub},
    {1044, "启用", "ON", key::kAutoLevelOff, true, Group::AutoLevel},
}};

}  // namespace

CloudnessDlg::CloudnessDlg(ConsoleApp& app, QWidget* parent)
    : SecondaryWindow(app, SecondaryKind::Features, parent) {
  setWindowTitle(app_.Text("特色功能", "Features"));
  auto* root = new QGridLayout(this);
  struct GroupSpec {
    Group group;
    int id;
    const char* zh;
    const char* en;
  };
  const std::array<GroupSpec, 4> groupSpecs{{
      {Group::Exciter, 1005, "话筒激励", "Mic Exciter"},
      {Group::MaxBass, 1007, "音乐超级低音", "Music Max Bass"},
      {Group::AutoSub, 1013, "自动超低", "Auto SUB vol decay"},
      {Group::AutoLevel, 1018, "音乐输入电平自动控制", "Auto Music Input Level"},
  }};
  // Each group's grid and its next free row; check boxes and then sliders are appended in table
  // order.
  std::map<Group, QGridLayout*> grids;
  std::map<Group, int> rows;
  for (size_t g = 0; g < groupSpecs.size(); ++g) {
    const GroupSpec& gs = groupSpecs[g];
    auto* box = Tagged(new QGroupBox(app_.Text(gs.zh, gs.en), this), gs.id);
    grids[gs.group] = new QGridLayout(box);
    rows[gs.group] = 0;
    if (gs.group == Group::Exciter) {
      root->addWidget(box, 0, 0, 3, 1);
    } else {
      // groupSpecs lists Exciter first, so g - 1 puts the other three boxes at rows 0, 1 and 2 of
      // the right column, beside the Exciter box spanning all three.
      root->addWidget(box, static_cast<int>(g) - 1, 1);
    }
  }
  for (const CheckSpec& c : kChecks) {
    if (c.id == 1045) continue;  // sits in the row of its slider
    auto* box = Tagged(new QCheckBox(app_.Text(c.zh, c.en), this), c.id);
    checks_[c.id] = box;
    grids[c.group]->addWidget(box, rows[c.group]++, 0, 1, 3);
  }
  for (const SliderSpec& s : kSliders) {
    QGridLayout* grid = grids[s.group];
    const int row = rows[s.group]++;
    QWidget* caption;
    if (s.id == 1063) {
      // kChecks[2] is the 1045 check box, skipped in the loop above so that it lands in this row
      // as the caption.
      const CheckSpec& c = kChecks[2];
      auto* box = Tagged(new QCheckBox(app_.Text(c.zh, c.en), this), c.id);
      checks_[c.id] = box;
      caption = box;
    } else {
      caption = Tagged(new QLabel(app_.Text(s.zh, s.en), this), s.captionId);
      caption->setAttribute(Qt::WA_TranslucentBackground);
    }
    auto* slider = Tagged(new QSlider(Qt::Horizontal, this), s.id);
    slider->setRange(s.minimum, s.maximum);
    // A slider with a parameter row takes that row's range in place of the table's minimum and
    // maximum. setRange runs first so that sliders without a row keep the table's range.
    if (const auto key = SliderKey(s.id)) SetTableRange(slider, *key);
    // The initial position is set before valueChanged is connected, so building the window sends
    // nothing. Qt clamps the position into the range just set.
    slider->setValue(s.initial);
    slider->setFocusPolicy(Qt::StrongFocus);
    // DluX(100) is 150 pixels, and the value label's DluX(34) is 51.
    slider->setMinimumWidth(DluX(100));
    auto* value = Tagged(new QLabel(this), s.valueId);
    value->setMinimumWidth(DluX(34));
    grid->addWidget(caption, row, 0);
    grid->addWidget(slider, row, 1);
    grid->addWidget(value, row, 2);
    if (s.hidden) {
      caption->hide();
      slider->hide();
      value->hide();
    }
    sliders_[s.id] = slider;
    values_[s.id] = value;
    connect(slider, &QSlider::valueChanged, this,
            [this, id = s.id](int p) { OnSliderMoved(id, p); });
  }
  // The auto-level controls write through MoveDynamics on their own, not through OnSliderMoved.
  autoLevel_ = new CompressorControls(
      kAutoLevelRows,
      [this](CompressorSetting s, float value) {
        MoveDynamics(app_.Context(), kAutoLevel, s, value);
      },
      this);
  autoLevel_->SetRowHidden(CompressorSetting::Ratio, true);
  autoLevel_->Relabel(app_.Language());
  grids[Group::AutoLevel]->addWidget(autoLevel_, rows[Group::AutoLevel]++, 0, 1, 3);
  // The compressor sliders and value labels join the same maps under their slider ids 1051..1054,
  // so lookups by id find them too.
  for (int n = 0; n < kCompressorSettings; ++n) {
    const auto setting = static_cast<CompressorSetting>(n);
    QSlider* slider = autoLevel_->Slider(setting);
    slider->setFocusPolicy(Qt::StrongFocus);
    sliders_[kAutoLevelRows[static_cast<size_t>(n)].sliderId] = slider;
    values_[kAutoLevelRows[static_cast<size_t>(n)].sliderId] = autoLevel_->Value(setting);
  }
  auto* note = Tagged(new QLabel(app_.Text("当检测到话筒信号时，超低音量自动调节成所设置的超低比例"
                                           "，1秒之后，超低音量逐渐恢复成正常比例",
                                           "When detected mic level,the SUB vol is auto decay."),
                                 this),
                      1021);
  note->setWordWrap(true);
  note_ = note;
  // Called once the note's text is set, and again from Relabel after the language changes it.
  FitNote();
  grids[Group::AutoSub]->addWidget(note, rows[Group::AutoSub]++, 0, 1, 3);
  // clicked fires only on user action, not on setChecked, so Refresh never writes the check box
  // states back.
  for (auto& [id, box] : checks_) {
    connect(box, &QCheckBox::clicked, this, [this, id = id](bool on) { OnCheckClicked(id, on); });
  }
}

void CloudnessDlg::Relabel() {
  autoLevel_->Relabel(app_.Language());
  SecondaryWindow::Relabel();
  // Runs last, so the note's height is measured with the text the relabel left in it.
  FitNote();
}

void CloudnessDlg::FitNote() {
  // A wrapped text's height follows its width, and the window's minimum height does not take
  // that into account: reserve the height the note needs at the narrowest its box can be.
  note_->setMinimumHeight(note_->heightForWidth(DluX(100) + DluX(34)));
}

void CloudnessDlg::Refresh() {
  DspContext& ctx = app_.Context();
  const DynamicsValues level = ctx.model.Dynamics(kAutoLevel);
  // Each slider: its model value cut toward zero and kept in range; each text: the model value.
  // Times read back from the processor's record come a hair short (14.999999 for 15 ms); a
  // hundredth of slack keeps them on their whole step, as on the compressor sliders.
  auto put = [this](int id, double value, const QString& text) {
    QSlider* s = sliders_.at(id);
    // Blocking signals keeps the new position from reaching OnSliderMoved and being written back.
    const QSignalBlocker block(s);
    // The slack pushes away from zero before the cut: 14.999999 becomes 15.009999 and cuts to 15,
    // and -3.999 becomes -4.009 and cuts to -4. A value outside the slider's range lands on the
    // nearer end.
    const double cut = std::trunc(value + std::copysign(1e-2, value));
    s->setValue(static_cast<int>(std::clamp(cut, double(s->minimum()), double(s->maximum()))));
    values_.at(id)->setText(text);
  };
  const std::array<int, 6> eqSliders{1043, 1049, 1055, 1056, 1057, 1058};
  for (int i = 0; i < 6; ++i) {
    const double v = ctx.model.ModelFloat(kFeatureEqKeys[static_cast<size_t>(i)]);
    // Even indexes are frequencies and odd ones gains, matching kFeatureEqKeys'
    // frequency-then-gain order.
    put(eqSliders[static_cast<size_t>(i)], v,
        QString::asprintf(i % 2 == 0 ? "%.0fHz" : "%.0fdB", v));
  }
  for (int i = 0; i < 4; ++i) {
    const int v = ctx.model.ModelInt(kExciterKeys[static_cast<size_t>(i)]);
    put(1059 + i, v, PercentText(v));
  }
  // The slider holds the level's magnitude: a model level of -12 dB shows as position 12 with the
  // text "12dB".
  const int bass = -static_cast<int>(ctx.model.ModelInt(kMaxBassCell));
  put(1063, bass, QString::asprintf("%ddB", bass));
  // The enhancer frequency is read from its music-bank equalizer band, not from a plain parameter.
  const int lpf = LowPassEnhancerFrequency(ctx);
  put(1046, lpf, HzText(lpf));
  const double delayMs = ctx.model.ModelFloat(key::kLowPassEnhancerDelay);
  put(1047, delayMs, MsText(static_cast<int>(delayMs), 0));
  const int lpfGain = ctx.model.ModelInt(key::kLowPassEnhancerGain);
  put(1048, lpfGain, PercentText(lpfGain));
  const int sub = ctx.model.ModelInt(key::kAutoSubLevel);
  put(1050, sub, PercentText(sub));
  // The auto-level controls are filled from the model's derived record values rather than through
  // put.
  autoLevel_->Show(level);
  for (const CheckSpec& c : kChecks) {
    const bool zero = ctx.model.ModelInt(c.key) == 0;
    // For an off flag (checkedMeansZero), a value of 0 checks the box; otherwise any non-zero
    // value does. The microphone box reads channel A's flag only.
    checks_.at(c.id)->setChecked(c.checkedMeansZero ? zero : !zero);
  }
}

void CloudnessDlg::OnSliderMoved(int id, int p) {
  DspContext& ctx = app_.Context();
  QLabel* text = values_.at(id);
  static constexpr std::array<int, 6> kEq{1043, 1049, 1055, 1056, 1057, 1058};
  if (const auto* it = std::find(kEq.begin(), kEq.end(), id); it != kEq.end()) {
    const int index = static_cast<int>(it - kEq.begin());
    // Frequencies and gains go out as floating values made from the whole position, and the text
    // repeats that position.
    SetParameter(ctx, kFeatureEqKeys[static_cast<size_t>(index)],
                 static_cast<double>(static_cast<float>(p)));
    text->setText(QString::asprintf(index % 2 == 0 ? "%dHz" : "%ddB", p));
    return;
  }
  if (id >= 1059 && id <= 1062) {
    // Exciter positions are sent unchanged as integers.
    SetParameter(ctx, kExciterKeys[static_cast<size_t>(id - 1059)], p);
    text->setText(PercentText(p));
    return;
  }
  switch (id) {
    case 1046:
      // Writes the whole music-bank band rather than a plain parameter.
      WriteLowPassEnhancerFrequency(ctx, p);
      text->setText(HzText(p));
      return;
    case 1047:
      SetParameter(ctx, key::kLowPassEnhancerDelay, static_cast<double>(p));
      text->setText(MsText(p, 0));
      return;
    case 1048:
      SetParameter(ctx, key::kLowPassEnhancerGain, p);
      text->setText(PercentText(p));
      return;
    case 1050:
      SetParameter(ctx, key::kAutoSubLevel, p);
      text->setText(PercentText(p));
      return;
    case 1063:
      // The position is a magnitude: position 12 sends -12 dB through SetMaxBass, which also
      // updates the model cell that Refresh reads.
      text->setText(QString::asprintf("%ddB", p));
      SetMaxBass(ctx, static_cast<float>(-p));
      return;
    default:
      break;
  }
}

void CloudnessDlg::OnCheckClicked(int id, bool checked) {
  DspContext& ctx = app_.Context();
  switch (id) {
    case 1041:
      SetParameter(ctx, key::kFeatureEqOn, checked ? 1 : 0);
      break;
    case 1040:
      SetParameter(ctx, key::kExciterOn, checked ? 1 : 0);
      break;
    case 1042:
      SetParameter(ctx, key::kAutoSubOn, checked ? 1 : 0);
      break;
    case 1044:
      // The auto level's key is an off flag, so a checked box writes 0.
      SetParameter(ctx, key::kAutoLevelOff, checked ? 0 : 1);
      break;
    case 1045:
      // Switches both microphone channels, although Refresh reads channel A only.
      SetMicMaxBassOn(ctx, checked);
      break;
    default:
      break;
  }
}

namespace {
// Hands SecondaryRegistration a factory that creates this window for SecondaryKind::Features; the
// registration object is constructed during static initialisation.
const SecondaryRegistration kRegistration(SecondaryKind::Features,
                                          [](ConsoleApp& app, QWidget* parent) {
                                            return new CloudnessDlg(app, parent);
                                          });
}  // namespace

}  // namespace dsp::gui
