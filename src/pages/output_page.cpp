/*
 * Builds the output channel page: tabs choosing one output, a row of type, mute and phase controls
 * for every output with three pair link switches, mix sliders, delay and compressor groups, and
 * the selected output's equalizer. output_ is the shared state, mirrored into the page argument
 * and Shared().outputChannel; most handlers pass it to the Linked helpers at the time of the call,
 * so they follow SelectOutput. Relabel sets the texts, refills the type boxes and ends in Refresh,
 * which loads every control from the model, blocking signals where a handler would write. A
 * crossover slope drop-down beside the title appears only while a compound low-pass, high-pass or
 * custom band is picked in the editor.
 */
#include "pages/output_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "app/console_app.h"
#include "app/settings_store.h"
#include "app/texts.h"
#include "app/user_dialogs.h"
#include "eq/eq_band.h"
#include "eq/eq_banks.h"
#include "pages/page_controls.h"
#include "protocol/context.h"
#include "protocol/param_keys.h"
#include "speakers/delay.h"
#include "speakers/output_link.h"
#include "speakers/output_ops.h"
#include "widgets/band_editor.h"
#include "widgets/delay_panel.h"
#include "widgets/eq_panel.h"
#include "widgets/eq_section.h"
#include "widgets/output_tabs.h"
#include "widgets/slider_row.h"
#include "widgets/table_range.h"
#include "widgets/value_text.h"

namespace dsp::gui {
namespace {

// Widget tags of each output's type box, mute and phase check boxes, and of the three link
// switches.
constexpr int kTypeIds[8] = {1217, 1218, 1219, 1220, 1221, 1222, 1223, 1224};
constexpr int kMuteIds[8] = {1045, 1047, 1048, 1049, 1050, 1051, 1052, 1053};
constexpr int kPhaseIds[8] = {1054, 1055, 1056, 1057, 1058, 1059, 1060, 1061};
constexpr int kLinkIds[3] = {1062, 1064, 1068};
// Link switch n controls kPairs[n]: front, side or back left/right pair.
constexpr LinkPair kPairs[3] = {LinkPair::Front, LinkPair::Side, LinkPair::Back};
constexpr const char* kLinkZh[3] = {"前置左右齐调", "侧环绕左右齐调", "后环绕左右齐调"};
constexpr const char* kLinkEn[3] = {"FL+FR Linked", "SL+SR Linked", "SBL+SBR Linked"};

// Caption, slider and value tags of one mix row with its two texts.
struct MixControl {
  int caption, slider, value;
  const char* zh;
  const char* en;
};
constexpr MixControl kMixControls[kOutputMixes] = {{1123, 1041, 1127, "直达声音量", "Direct "},
                                                   {1124, 1042, 1128, "混响音量", "Reverb"},
                                                   {1125, 1043, 1129, "回声音量", "Echo"},
                                                   {1126, 1044, 1130, "音乐音量", "Music"}};
// Caption, slider and value ids of threshold, ratio, attack and release.
const CompressorControls::Rows kCompRows = {{{1005, 1015, 1225, "阀(阈)", "Threshold"},
                                             {1007, 1016, 1226, "衰减比例", "Decay ratio"},
                                             {1006, 1017, 1227, "启动时间", "Attack time"},
                                             {1002, 1018, 1228, "释放时间", "Release time"}}};
constexpr int kTitle = 1258, kDelaySwitch = 1293, kHighFrequencyMode = 1190, kChannelMode = 1191,
              kHfSlider = 1014, kHfValue = 1008, kDelaySlider = 1019, kDelayValue = 1038,
              kCompSwitch = 1081, kCrossoverBox = 1134, kCrossoverCaption = 1215;
constexpr int kDelayTenths = 10;  // the delay slider holds tenths of a millisecond

// Slider step to its crossover frequency text, via HfDelayFrequency.
QString Hz(int step) {
  return HzText(HfDelayFrequency(step));
}

// Minimum width fits the widest sample text plus 4 pixels, so the layout does not move as values
// change.
QLabel* ValueLabel(QWidget* parent, int id, const char* widest) {
  auto* l = Tagged(new QLabel(parent), id);
  l->setMinimumWidth(QFontMetrics(l->font()).horizontalAdvance(QString::fromLatin1(widest)) + 4);
  return l;
}

}  // namespace

// Out-of-range outputs are clamped, e.g. -1 becomes output 0.
CDialogOutput::CDialogOutput(ConsoleApp& app, int output, QWidget* parent)
    : ConsolePage(app, page::kOutput, output, parent),
      output_(std::clamp(output, 0, kOutputs - 1)) {
  PaintDialogBackground(this);
  // Tabs without an action set below navigate to another page with their id and argument.
  tabs_ = new OutputTabRow([this](int id, int argument) { Navigate(id, argument); }, this);
  for (int i = 0; i < kOutputs; ++i)
    tabs_->SetAction(OutputTabRow::kOutputTabs[static_cast<size_t>(i)],
                     [this, i] { SelectOutput(i); });
  tabs_->SetHidden(OutputTabRow::kCompressorTab, true);

  title_ = Tagged(new QLabel(this), kTitle);
  QFont titleFont = title_->font();
  titleFont.setBold(true);
  titleFont.setPixelSize(18);
  title_->setFont(titleFont);
  crossoverCaption_ = Tagged(new QLabel(this), kCrossoverCaption);
  crossover_ = Tagged(new QComboBox(this), kCrossoverBox);
  // One item per slope code below kCrossoverFlat, so the item index is the code CrossoverPicked
  // receives.
  for (int code = 0; code < kCrossoverFlat; ++code)
    crossover_->addItem(QString::fromLatin1(kCrossoverSlopes[static_cast<size_t>(code)].name));
  for (QWidget* w : {static_cast<QWidget*>(crossoverCaption_), static_cast<QWidget*>(crossover_)}) {
    // Hidden widgets keep their size, so showing the drop-down does not shift the title row.
    QSizePolicy keep = w->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    w->setSizePolicy(keep);
    w->hide();
  }
  // activated fires only on a user choice, so UpdateCrossoverBox setting the index writes nothing.
  connect(crossover_, qOverload<int>(&QComboBox::activated), this,
          [this](int code) { CrossoverPicked(code); });

  eq_ = new EqualizerSection(app_.Context(), this);
  DspContext& ctx = app_.Context();
  // Band, bypass and reset writes go through this page's helpers with the current output_ instead
  // of the section's defaults.
  eq_->SetBandWriter(
      [this, &ctx](int band) { SendLinkedBand(ctx, eq_->Panel()->Model(), output_, band); });
  eq_->SetBypassWriter([this, &ctx](int value) { SetLinkedEqBypass(ctx, output_, value != 0); });
  eq_->SetBankResetter([this] { ResetLinkedBanks(); });
  CEqPanel* panel = eq_->Panel();
  // The crossover drop-down follows the band picked; the editor has handled each event first.
  connect(panel, &CEqPanel::BandPicked, this, [this] { UpdateCrossoverBox(); });
  connect(panel, &CEqPanel::EmptyClick, this, [this] { UpdateCrossoverBox(); });
  connect(panel, &CEqPanel::BandChanged, this, [this] { UpdateCrossoverBox(); });
  connect(eq_->Editor(), &BandEditor::TypeApplied, this, [this] { UpdateCrossoverBox(); });

  auto* settings = new QHBoxLayout;
  settings->addWidget(BuildMixes(), 3);
  settings->addWidget(BuildDelay(), 4);
  settings->addWidget(BuildCompressor(), 4);
  auto* eqHeader = new QHBoxLayout;
  eqHeader->addWidget(title_);
  eqHeader->addStretch(1);
  eqHeader->addWidget(crossoverCaption_);
  eqHeader->addWidget(crossover_);

  // Everything above the equalizer keeps to its rows, so the band list gets its height at the
  // window's smallest size.
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(6, 2, 6, 2);
  page->setSpacing(2);
  page->addWidget(tabs_);
  page->addWidget(BuildOutputs());
  page->addLayout(settings);
  page->addLayout(eqHeader);
  page->addWidget(eq_, 1);

  // Set before Relabel so other windows see the output this page shows.
  app_.Shared().outputChannel = output_;
  Relabel();
}

// One column per output with name, type, mute and phase in rows 0 to 3; the link switches fill
// rows 1 to 3 of the extra column kOutputs.
QWidget* CDialogOutput::BuildOutputs() {
  auto* box = new QWidget(this);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setVerticalSpacing(2);
  DspContext& ctx = app_.Context();
  for (int i = 0; i < kOutputs; ++i) {
    OutputControls& o = outputs_[i];
    o.name = new QLabel(box);
    o.type = Tagged(new QComboBox(box), kTypeIds[i]);
    o.mute = Tagged(new QCheckBox(box), kMuteIds[i]);
    o.phase = Tagged(new QCheckBox(box), kPhaseIds[i]);
    grid->addWidget(o.name, 0, i);
    grid->addWidget(o.type, 1, i);
    grid->addWidget(o.mute, 2, i);
    grid->addWidget(o.phase, 3, i);
    grid->setColumnStretch(i, 1);
    // After writing the type the page switches to that output.
    connect(o.type, qOverload<int>(&QComboBox::activated), this, [this, i, &ctx](int t) {
      SetOutputChannelType(ctx, i, t);
      SelectOutput(i);
    });
    // clicked, not toggled, so Refresh's setChecked calls do not write mute or phase back.
    connect(o.mute, &QCheckBox::clicked, this, [i, &ctx](bool on) { SetOutputMute(ctx, i, on); });
    connect(o.phase, &QCheckBox::clicked, this,
            [i, &ctx](bool on) { SetOutputPhaseInverted(ctx, i, on); });
  }
  for (int n = 0; n < 3; ++n) {
    links_[n] = Tagged(new QCheckBox(box), kLinkIds[n]);
    grid->addWidget(links_[n], n + 1, kOutputs);
    connect(links_[n], &QCheckBox::clicked, this, [this, n](bool on) { LinkSwitchClicked(n, on); });
  }
  return box;
}

// Every mix slider takes its range from output 0's mix keys and is used for whichever output is
// selected.
QWidget* CDialogOutput::BuildMixes() {
  auto* box = new QGroupBox(this);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(6, 2, 6, 2);
  grid->setVerticalSpacing(2);
  DspContext& ctx = app_.Context();
  for (int m = 0; m < kOutputMixes; ++m) {
    const SliderRow& s = mixes_[m] = AddSliderRow(grid, m, 0,
                                                  {kMixControls[m].caption, kMixControls[m].slider,
                                                   kMixControls[m].value, 0, 100, "100%", 70});
    SetTableRange(s.slider, key::Output(0).Mix()[static_cast<size_t>(m)]);
    connect(s.slider, &QSlider::valueChanged, this, [this, m, &ctx](int p) {
      SetLinkedMix(ctx, output_, m, p);
      // The value text is set here as well, so a user move updates both processor and label.
      mixes_[m].value->setText(PercentText(p));
    });
  }
  return box;
}

QWidget* CDialogOutput::BuildDelay() {
  auto* box = new QGroupBox(this);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(6, 2, 6, 2);
  grid->setVerticalSpacing(2);
  DspContext& ctx = app_.Context();
  delaySwitch_ = Tagged(new QCheckBox(box), kDelaySwitch);
  delayModes_[0] = Tagged(new QRadioButton(box), kHighFrequencyMode);
  delayModes_[1] = Tagged(new QRadioButton(box), kChannelMode);
  auto* modes = new QButtonGroup(box);
  modes->addButton(delayModes_[0]);
  modes->addButton(delayModes_[1]);
  // A first state only; Refresh picks the mode from the model.
  delayModes_[0]->setChecked(true);
  hfSlider_ = Tagged(new QSlider(Qt::Horizontal, box), kHfSlider);
  // Holds a step index from 0 to kHfDelaySteps - 1, shown as a frequency by Hz.
  hfSlider_->setRange(0, kHfDelaySteps - 1);
  hfValue_ = ValueLabel(box, kHfValue, "3000Hz");
  delaySlider_ = Tagged(new QSlider(Qt::Horizontal, box), kDelaySlider);
  // Range from the delay key scaled by kDelayTenths, so 12.5 ms sits at position 125.
  SetTableRange(delaySlider_, key::Output(0).delayTime, kDelayTenths);
  delayValue_ = ValueLabel(box, kDelayValue, "100.0ms 34.3m");
  for (QSlider* s : {hfSlider_, delaySlider_}) s->setMinimumWidth(80);
  grid->addWidget(delaySwitch_, 0, 0, 1, 2);
  grid->addWidget(delayModes_[0], 1, 0);
  grid->addWidget(delayModes_[1], 1, 1);
  grid->addWidget(hfSlider_, 2, 0, 1, 2);
  grid->addWidget(hfValue_, 2, 2);
  grid->addWidget(delaySlider_, 3, 0, 1, 2);
  grid->addWidget(delayValue_, 3, 2);
  grid->setColumnStretch(1, 1);

  // Switch and mode handlers write first, then EnableDelay recomputes which controls are live.
  connect(delaySwitch_, &QCheckBox::clicked, this, [this, &ctx](bool on) {
    SetLinkedDelayOn(ctx, output_, on);
    EnableDelay();
  });
  for (int mode = 0; mode < 2; ++mode)
    connect(delayModes_[mode], &QRadioButton::clicked, this, [this, mode, &ctx] {
      SetLinkedDelayMode(ctx, output_, mode);
      EnableDelay();
    });
  connect(hfSlider_, &QSlider::valueChanged, this, [this, &ctx](int step) {
    SetLinkedHfDelayStep(ctx, output_, step);
    hfValue_->setText(Hz(step));
  });
  connect(delaySlider_, &QSlider::valueChanged, this, [this, &ctx](int p) {
    // Position to milliseconds: 125 becomes 12.5 ms, shown before it is written.
    const float ms = static_cast<float>(p) / 10.0f;
    delayValue_->setText(DelayValueText(ms));
    SetLinkedDelayMs(ctx, output_, ms);
  });
  return box;
}

QWidget* CDialogOutput::BuildCompressor() {
  auto* box = new QGroupBox(this);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(6, 2, 6, 2);
  grid->setVerticalSpacing(2);
  DspContext& ctx = app_.Context();
  compSwitch_ = Tagged(new QCheckBox(box), kCompSwitch);
  grid->addWidget(compSwitch_, 0, 0, 1, 3);
  connect(compSwitch_, &QCheckBox::clicked, this,
          [this, &ctx](bool on) { SetLinkedCompressorOn(ctx, output_, on); });
  // The compressor rows report a setting and its value, written for the current output.
  comp_ = new CompressorControls(
      kCompRows,
      [this, &ctx](CompressorSetting s, float value) {
        SetLinkedCompressor(ctx, output_, s, value);
      },
      box);
  grid->addWidget(comp_, 1, 0, 1, 3);
  grid->setColumnStretch(1, 1);
  return box;
}

void CDialogOutput::SelectOutput(int output) {
  output_ = std::clamp(output, 0, kOutputs - 1);
  // Keeps the page argument on the chosen output, as it was given at construction.
  SetArgument(output_);
  app_.Shared().outputChannel = output_;
  Relabel();  // the title and the texts follow the output; ends with a refresh
}

// Modes and delay text follow the switch; the frequency slider and its text are enabled only with
// the switch on and the high-frequency mode picked.
void CDialogOutput::EnableDelay() {
  const bool on = delaySwitch_->isChecked();
  delayModes_[0]->setEnabled(on);
  delayModes_[1]->setEnabled(on);
  const bool crossover = on && delayModes_[0]->isChecked();
  hfSlider_->setEnabled(crossover);
  hfValue_->setEnabled(crossover);
  delayValue_->setEnabled(on);
}

// Loads the title, mixes, equalizer bank, every output's row, links, compressor and delay of the
// current output, then the crossover box.
void CDialogOutput::Refresh() {
  const DspContext& ctx = app_.Context();
  const int c = output_;
  const int lang = app_.Language();
  title_->setText(lang == kEnglish ? QStringLiteral("Output CH %1").arg(c + 1)
                                   : QString::fromUtf8("输出通道%1").arg(c + 1));
  for (int m = 0; m < kOutputMixes; ++m) {
    // Clamped to 0..100, e.g. a stored 120 shows as 100%.
    const int p = std::clamp(OutputMix(ctx, c, m), 0, 100);
    mixes_[m].Show(p, PercentText(p));
  }
  // The bank follows the output, e.g. output 2 shows kFirstChannelBank + 2.
  eq_->Show(kFirstChannelBank + c, key::Output(c).eqBypass, kBandRows);
  tabs_->SetPressed(OutputTabRow::kOutputTabs[static_cast<size_t>(c)]);

  const LinkFlags flags = GetLinkFlags(ctx);
  for (int i = 0; i < kOutputs; ++i) {
    OutputControls& o = outputs_[i];
    o.mute->setChecked(OutputMuted(ctx, i));
    o.phase->setChecked(OutputPhaseInverted(ctx, i));
    // Keeps currentIndexChanged quiet while the stored type is loaded.
    const QSignalBlocker quiet(o.type);
    o.type->setCurrentIndex(std::clamp(OutputChannelType(ctx, i), 0, kChannelTypeCount - 1));
  }
  for (int n = 0; n < 3; ++n) links_[n]->setChecked(flags.Get(kPairs[n]));

  compSwitch_->setChecked(OutputCompressorOn(ctx, c));
  comp_->Show(CompressorValues(ctx, c));

  const int step = HfDelayStep(ctx, c);
  const float ms = OutputDelayMs(ctx, c);
  {
    // Both sliders are loaded silently so their handlers do not write the values back.
    const QSignalBlocker quietHf(hfSlider_);
    const QSignalBlocker quietDelay(delaySlider_);
    hfSlider_->setValue(step);
    // Milliseconds to slider tenths, kept inside the slider's range: 3.4 ms becomes 34.
    delaySlider_->setValue(SliderPosition(ms * double{kDelayTenths}, delaySlider_->minimum(),
                                          delaySlider_->maximum()));
  }
  hfValue_->setText(Hz(step));
  delayValue_->setText(DelayValueText(ms));
  delaySwitch_->setChecked(OutputDelayOn(ctx, c));
  // Any mode other than high-frequency checks the channel delay button.
  delayModes_[DelayMode(ctx, c) == kDelayModeHighFrequency ? 0 : 1]->setChecked(true);
  // Runs after the switch and mode are loaded, as it reads both.
  EnableDelay();
  UpdateCrossoverBox();
}

// Refills each type box in the current language, keeping its index; an empty box reports -1, kept
// as 0, and Refresh sets the stored type afterwards.
void CDialogOutput::FillTypeBoxes() {
  const int lang = app_.Language();
  for (OutputControls& o : outputs_) {
    const QSignalBlocker quiet(o.type);
    const int kept = std::max(0, o.type->currentIndex());
    o.type->clear();
    for (const ChannelTypeName& n : kChannelTypeNames)
      o.type->addItem(QString::fromUtf8(std::string(lang == kEnglish ? n.en : n.zh).c_str()));
    o.type->setCurrentIndex(kept);
  }
}

// Hard-coded texts first, then the base Relabel for texts its language table has; Refresh runs
// last, after the type boxes have their items.
void CDialogOutput::Relabel() {
  const int lang = app_.Language();
  tabs_->Relabel(lang);
  for (int i = 0; i < kOutputs; ++i) {
    outputs_[i].name->setText(Pick(lang, "通道", "CH ") + QString::number(i + 1));
    outputs_[i].mute->setText(Pick(lang, "静音", "Mute"));
    outputs_[i].phase->setText(Pick(lang, "相位180°", "Phase 180°"));
  }
  for (int n = 0; n < 3; ++n) links_[n]->setText(Pick(lang, kLinkZh[n], kLinkEn[n]));
  for (int m = 0; m < kOutputMixes; ++m)
    mixes_[m].caption->setText(Pick(lang, kMixControls[m].zh, kMixControls[m].en));
  delaySwitch_->setText(Pick(lang, "延时开关", "Delay Switch"));
  delayModes_[0]->setText(Pick(lang, "高频延时", "H.Freq Delay"));
  delayModes_[1]->setText(Pick(lang, "通道延时", "Channel delay"));
  compSwitch_->setText(Pick(lang, "压限启用", "Compressor Switch"));
  comp_->Relabel(lang);
  crossoverCaption_->setText(Pick(lang, "类型", "Type"));
  crossover_->setToolTip(Pick(lang, "分频斜率：滤波器类型与每倍频程衰减，Q 值由它决定",
                              "Crossover slope: filter family and roll-off per octave; it fixes "
                              "the Q"));
  eq_->SetLanguage(lang);
  FillTypeBoxes();
  ConsolePage::Relabel();
  Refresh();
}

// LinkSwitchChanged may ask whether to copy the parameters across the pair; the check box then
// shows the flag it returns, and the flags are stored in the shared block and saved to the
// settings.
void CDialogOutput::LinkSwitchClicked(int pair, bool ticked) {
  DspContext& ctx = app_.Context();
  const auto askSame = [this] {
    const QString text = app_.Text("参数不一致，同步参数吗？", "Set same?");
    return app_.Dialogs().Ask(this, QString(), text, false) == Answer::Yes;
  };
  const LinkFlags flags = LinkSwitchChanged(ctx, kPairs[pair], ticked, askSame);
  links_[pair]->setChecked(flags.Get(kPairs[pair]));
  app_.Shared().qtOption = flags.ToBlock();
  // A failed save only logs a debug message; the shared flags keep the new value.
  if (!app_.Settings().SetQtOption(app_.Shared().qtOption)) ctx.Debug("保存失败");
  Refresh();
}

// The drop-down is hidden unless a band is selected, the editor is shown and the band has
// kCrossoverSections sections; it is shown for low-pass, high-pass and types above high shelf.
void CDialogOutput::UpdateCrossoverBox() {
  const int band = eq_->Editor()->Selected();
  const EqBankModel& model = eq_->Panel()->Model();
  const bool picked = band >= 0 && eq_->Editor()->EditorShown();
  const bool compound = picked && model.Band(band).sectionCount == kCrossoverSections;
  if (!compound) {
    crossover_->hide();
    crossoverCaption_->hide();
    return;
  }
  const int type = model.Band(band).type;
  if (type == kEqLowPass || type == kEqHighPass || type > kEqHighShelf) {
    int kind = 0;
    const int code = model.ClassifyBand(band, kind);
    // A classification outside the list leaves the shown slope as it was.
    if (code >= 0 && code < crossover_->count()) crossover_->setCurrentIndex(code);
    crossover_->show();
    crossoverCaption_->show();
  }
}

// Nothing happens without a selected band; otherwise the model takes the slope, then panel, row
// and editor are redrawn before the band is written out.
void CDialogOutput::CrossoverPicked(int code) {
  const int band = eq_->Editor()->Selected();
  if (band < 0) return;
  CEqPanel* panel = eq_->Panel();
  panel->Model().ApplyCrossoverSlope(band, code);
  panel->BandsChanged();
  BandEditor* editor = eq_->Editor();
  editor->UpdateRow(band);
  editor->UpdateEditor(band);
  editor->WriteBand(band);
}

void CDialogOutput::ResetLinkedBanks() {
  DspContext& ctx = app_.Context();
  const int linked = static_cast<int>(LinkedOutputs(ctx, output_).count());
  // The notice lasts kNoticeMsPerOutput for each output reset, e.g. twice that with two linked
  // outputs.
  app_.ShowInfo(app_.Text("正在复位均衡...", "Reset EQ..."), kNoticeMsPerOutput * linked);
  ResetLinkedEq(ctx, output_);
}

namespace {
// Registers the page under one named entry with argument 0.
const PageRegistration kOutputPage(
    {page::kOutput, "CDialogOutput", "输出通道", "Output channel", {{"output_page", 0}}},
    [](ConsoleApp& app, int output, QWidget* parent) {
      return new CDialogOutput(app, output, parent);
    });
}  // namespace

}  // namespace dsp::gui
