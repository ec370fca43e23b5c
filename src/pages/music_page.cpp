/*
 * Builds the microphone and music page: four port rows that route each microphone to channel A or
 * B and set its gate and volume, a table of effect parameters edited through one slider, reverb
 * and echo equalizer thumbnails, the music meters with the input format, and an equalizer section.
 * The view (0 channel A, 1 channel B, 2 music) is the state everything hangs on: it picks the
 * equalizer bank, the channel whose effects are shown, and is mirrored into the shared
 * musicChannelGroup. Relabel sets the texts, rebuilds the effect table and ends in Refresh, which
 * loads every control from the model under signal blockers so loading writes nothing back. User
 * edits go out through SetParameter or WriteEffect, and a timer drives MeterTick only while levels
 * are polled from a connected backend.
 */
#include "pages/music_page.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "app/console_app.h"
#include "app/console_backend.h"
#include "app/texts.h"
#include "eq/eq_banks.h"
#include "pages/music_effects.h"
#include "protocol/context.h"
#include "protocol/param_keys.h"
#include "protocol/processor_models.h"
#include "protocol/status_block.h"
#include "protocol/write_path.h"
#include "widgets/band_editor.h"
#include "widgets/eq_panel.h"
#include "widgets/eq_section.h"
#include "widgets/peak_meter_ctrl.h"
#include "widgets/small_eq_panel.h"
#include "widgets/table_range.h"
#include "widgets/wheel_router.h"

namespace dsp::gui {
namespace {

// Widget tags of one port row, in the order BuildPorts creates the controls.
struct PortIds {
  int name, radioA, radioB, gate, gateValue, gateCaption, volume, volumeValue, volumeCaption, meter;
};
// One entry per port, indexed like ports_ and the first four meters.
constexpr PortIds kPortIds[CDialogMusic::kPorts] = {
    {1185, 1190, 1191, 1052, 1152, 1153, 1056, 1160, 1161, 1170},
    {1186, 1192, 1193, 1053, 1154, 1155, 1057, 1162, 1163, 1171},
    {1187, 1194, 1195, 1054, 1156, 1157, 1058, 1164, 1165, 1172},
    {1188, 1196, 1197, 1055, 1158, 1159, 1059, 1166, 1167, 1173}};

// Indexed by view: the bank the equalizer section shows.
constexpr int kViewBanks[3] = {kMicBankA, kMicBankB, kMusicBank};
// Band rows listed per view: 15 for each microphone bank, 10 for the music bank.
constexpr int kViewRows[3] = {15, 15, 10};
const QColor kViewColours[3] = {QColor(0, 200, 255), QColor(0, 220, 0), QColor(255, 200, 0)};
// The music view's thumbnails get grey, as Refresh disables them there.
const QColor kThumbColours[3] = {QColor(0, 200, 255), QColor(0, 220, 0), QColor(100, 100, 100)};

// Shown until a status block names a format; MeterTick keeps the previous text when no name comes
// back.
const char* const kInputFormatFallback = "STEREO";
constexpr int kMeterLeds = 15;
constexpr int kLevelSwitch = 1300;
// Row number and value columns; the name column takes what the names and its header need.
constexpr int kEffectColumns[3] = {34, 0, 72};
constexpr int kThumbWidth = 130;  // the narrowest the thumbnails and their hints get

}  // namespace

// Out-of-range views are clamped, so view 5 gives the music bypass key and view -1 gives
// microphone channel 0's.
ParamKey CDialogMusic::BypassKey(int view) {
  const int v = std::clamp(view, 0, 2);
  return v == 2 ? key::kMusicEqBypass : key::MicChannel(v).eqBypass;
}

// Ports and effects are built before the view buttons and the equalizer, and Relabel runs last
// because Refresh touches all of them.
CDialogMusic::CDialogMusic(ConsoleApp& app, int view, QWidget* parent)
    : ConsolePage(app, page::kMusic, view, parent), view_(std::clamp(view, 0, 2)) {
  PaintDialogBackground(this);
  app_.Shared().musicChannelGroup = view_;

  auto* grid = new QGridLayout(this);
  BuildPorts(grid);
  BuildEffects(grid);

  auto* views = new QHBoxLayout;
  for (int v = 0; v < 3; ++v) {
    // The buttons share no button group; Refresh checks only the current view's, so unticking the
    // current button by a click is undone.
    viewButtons_[v] = Tagged(new QPushButton(this), 1068 + v);
    viewButtons_[v]->setCheckable(true);
    views->addWidget(viewButtons_[v]);
    connect(viewButtons_[v], &QPushButton::clicked, this, [this, v] { SetView(v); });
  }
  views->addStretch(1);
  grid->addLayout(views, 1, 0, 1, 3);

  // The panel and editor pointers are only kept for the test accessors.
  eq_ = new EqualizerSection(app_.Context(), this);
  panel_ = eq_->Panel();
  editor_ = eq_->Editor();
  grid->addWidget(eq_, 2, 0, 1, 3);
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(0, 1);

  // A focused effect list steps the selected row's value; the arrow keys do the same.
  WheelRouter::Of(this)->Add(
      effects_, [this](int positions) { StepValue(positions); }, WheelRouter::When::Focused);
  // Arrow keys reach eventFilter before the table uses them to move the selection.
  effects_->installEventFilter(this);

  Relabel();  // ends in Refresh, which shows the view's bank in the equalizer

  connect(&meterTimer_, &QTimer::timeout, this, &CDialogMusic::MeterTick);
  // A change of the meter feed anywhere in the app starts or stops this page's timer.
  connect(&app_, &ConsoleApp::MeterFeedChanged, this, &CDialogMusic::ShowMeterState);
  ShowMeterState();
}

CDialogMusic::~CDialogMusic() = default;

// Builds the port rows, the music meter group and the level switch into one box at cell (0,0); the
// styling loop at the end covers all six meters, so both music meters must be created before it.
void CDialogMusic::BuildPorts(QGridLayout* grid) {
  auto* box = new QGroupBox(this);
  auto* g = new QGridLayout(box);
  g->setHorizontalSpacing(4);
  for (int k = 0; k < kPorts; ++k) {
    Port& p = ports_[k];
    const PortIds& id = kPortIds[k];
    p.name = Tagged(new QLabel(box), id.name);
    // One group per port keeps A and B exclusive within a port without tying the ports to each
    // other.
    auto* group = new QButtonGroup(box);
    for (int c = 0; c < 2; ++c) {
      p.channel[c] = Tagged(new QRadioButton(box), c == 0 ? id.radioA : id.radioB);
      group->addButton(p.channel[c]);
      // clicked, not toggled, so the setChecked calls in Refresh never write the routing back.
      connect(p.channel[c], &QRadioButton::clicked, this, [this, k, c] { RouteChannel(k, c); });
    }
    p.gateCaption = Tagged(new QLabel(box), id.gateCaption);
    p.gate = Tagged(new QSlider(Qt::Horizontal, box), id.gate);
    p.gateValue = Tagged(new QLabel(box), id.gateValue);
    p.volumeCaption = Tagged(new QLabel(box), id.volumeCaption);
    p.volume = Tagged(new QSlider(Qt::Horizontal, box), id.volume);
    p.volumeValue = Tagged(new QLabel(box), id.volumeValue);
    // Slider ranges come from the parameter table entries of this port's keys.
    SetTableRange(p.gate, key::MicPort(k).gate);
    SetTableRange(p.volume, key::MicPort(k).volume);
    // valueChanged also fires on setValue, which is why Refresh blocks these sliders while
    // loading.
    connect(p.gate, &QSlider::valueChanged, this, [this, k](int v) {
      SetParameter(app_.Context(), key::MicPort(k).gate, v);
      ports_[k].gateValue->setText(QString::number(v));
    });
    connect(p.volume, &QSlider::valueChanged, this, [this, k](int v) {
      SetParameter(app_.Context(), key::MicPort(k).volume, v);
      ports_[k].volumeValue->setText(QString::number(v));
    });
    auto* meter = Tagged(new CPeakMeterCtrl(box), id.meter);
    meters_[k] = meter;
    // One row per port: routing, gate, volume and its meter side by side.
    const int row = k;
    g->addWidget(p.name, row, 0);
    g->addWidget(p.channel[0], row, 1);
    g->addWidget(p.channel[1], row, 2);
    g->addWidget(p.gateCaption, row, 3);
    g->addWidget(p.gate, row, 4);
    g->addWidget(p.gateValue, row, 5);
    g->addWidget(p.volumeCaption, row, 6);
    g->addWidget(p.volume, row, 7);
    g->addWidget(p.volumeValue, row, 8);
    g->addWidget(meter, row, 9);
    for (QSlider* s : {p.gate, p.volume}) s->setMinimumWidth(60);
    for (QLabel* l : {p.gateValue, p.volumeValue}) l->setMinimumWidth(24);
  }
  // The music group spans all ten columns on the row below the last port.
  musicGroup_ = Tagged(new QGroupBox(box), 1142);
  auto* m = new QHBoxLayout(musicGroup_);
  meters_[4] = Tagged(new CPeakMeterCtrl(musicGroup_), 1168);
  meters_[5] = Tagged(new CPeakMeterCtrl(musicGroup_), 1169);
  format_ = Tagged(new QLabel(QString::fromLatin1(kInputFormatFallback), musicGroup_), 1222);
  m->addWidget(meters_[4], 1);
  m->addWidget(meters_[5], 1);
  m->addWidget(format_);
  g->addWidget(musicGroup_, kPorts, 0, 1, 10);
  // The same switch as the About box's hidden one, where the meters are.
  levelSwitch_ = Tagged(new QCheckBox(box), kLevelSwitch);
  // clicked is not emitted by setChecked, so ShowMeterState can mirror the flag without
  // re-entering here.
  connect(levelSwitch_, &QCheckBox::clicked, this, [this](bool on) {
    app_.SetPeakPolling(on);
    ShowMeterState();
  });
  g->addWidget(levelSwitch_, kPorts + 1, 0, 1, 10, Qt::AlignLeft);
  // Row kPorts holds the music group and row kPorts + 1 the switch, so the stretch row sits below
  // both.
  g->setRowStretch(kPorts + 2, 1);  // spare height stays below the meters
  g->setColumnStretch(4, 1);
  g->setColumnStretch(7, 1);
  // The sliders in columns 4 and 7 and the meter in column 9 take the spare width, the meter twice
  // as much.
  g->setColumnStretch(9, 2);
  for (CPeakMeterCtrl* meter : meters_) {
    meter->SetBands(1);
    meter->SetLeds(kMeterLeds);
    meter->SetHorizontal(true);
    meter->SetBackground(kDialogBackground);
    meter->SetScaleShown(true);
    // As tall as the LEDs and their scale need, as wide as the row leaves.
    meter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    meter->StartDecayTimer(kMeterDecayMs);
  }
  grid->addWidget(box, 0, 0);
}

// Builds the effect table with its value slider, text and echo type buttons at cell (0,1), and the
// thumbnail column at cell (0,2).
void CDialogMusic::BuildEffects(QGridLayout* grid) {
  auto* box = new QGroupBox(this);
  auto* g = new QGridLayout(box);
  effects_ = Tagged(new QTableWidget(box), 1141);
  effects_->verticalHeader()->hide();
  effects_->setSelectionBehavior(QAbstractItemView::SelectRows);
  effects_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Values change only through the slider, the wheel and the arrow keys.
  effects_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  effects_->verticalHeader()->setDefaultSectionSize(18);
  effects_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Only clicks select a row; the arrow keys are taken by eventFilter to step the value instead.
  connect(effects_, &QTableWidget::cellClicked, this, [this](int r, int) { SelectRow(r); });
  rowName_ = Tagged(new QLabel(box), 1124);
  valueSlider_ = Tagged(new QSlider(Qt::Vertical, box), 1000);
  // A first range only; SelectRow replaces it with the selected row's minimum and maximum.
  valueSlider_->setRange(0, 100);
  connect(valueSlider_, &QSlider::valueChanged, this, &CDialogMusic::OnValue);
  valueText_ = Tagged(new QLineEdit(box), 1038);
  // Shows EffectValueText of the position, not the raw slider value.
  valueText_->setReadOnly(true);
  echoCaption_ = Tagged(new QLabel(box), 1282);
  echoType_[0] = Tagged(new QRadioButton(box), 1281);
  echoType_[1] = Tagged(new QRadioButton(box), 1215);
  auto* echoGroup = new QButtonGroup(box);
  for (int t = 0; t < 2; ++t) {
    echoGroup->addButton(echoType_[t]);
    connect(echoType_[t], &QRadioButton::clicked, this,
            [this, t] { SetParameter(app_.Context(), key::MicChannel(Channel()).echoType, t); });
  }
  g->addWidget(effects_, 0, 0, 4, 1);
  g->addWidget(rowName_, 0, 1);
  g->addWidget(valueSlider_, 1, 1, Qt::AlignHCenter);
  g->addWidget(valueText_, 2, 1);
  auto* echo = new QHBoxLayout;
  echo->addWidget(echoCaption_);
  echo->addWidget(echoType_[0]);
  echo->addWidget(echoType_[1]);
  g->addLayout(echo, 4, 0, 1, 2);
  grid->addWidget(box, 0, 1);

  auto* thumbs = new QGroupBox(this);
  auto* t = new QVBoxLayout(thumbs);
  // In thumbTexts_ order: reverb caption, reverb hint, echo caption, echo hint.
  const int ids[4] = {1132, 1146, 1145, 1189};
  for (int i = 0; i < 4; ++i) {
    thumbTexts_[i] = Tagged(new QLabel(thumbs), ids[i]);
    thumbTexts_[i]->setWordWrap(true);
  }
  reverbThumb_ = Tagged(new CSmallEqPanel(thumbs), 1144);
  echoThumb_ = Tagged(new CSmallEqPanel(thumbs), 1143);
  for (CSmallEqPanel* s : {reverbThumb_, echoThumb_}) s->setMinimumSize(kThumbWidth, 40);
  thumbs->setMaximumWidth(190);
  // Both clicks go to the effects page; OpenThumbnail picks the page argument.
  connect(reverbThumb_, &CSmallEqPanel::Clicked, this, [this] { OpenThumbnail(false); });
  connect(echoThumb_, &CSmallEqPanel::Clicked, this, [this] { OpenThumbnail(true); });
  t->addWidget(thumbTexts_[0]);
  t->addWidget(thumbTexts_[1]);
  t->addWidget(reverbThumb_);
  t->addWidget(thumbTexts_[2]);
  t->addWidget(thumbTexts_[3]);
  t->addWidget(echoThumb_);
  grid->addWidget(thumbs, 0, 2);
}

// clear() drops the items and headers, so the table is rebuilt on each Relabel in the new
// language; the value column is left empty for Refresh to fill, which needs these items to exist.
void CDialogMusic::BuildEffectList() {
  const int lang = app_.Language();
  effects_->clear();
  effects_->setColumnCount(3);
  effects_->setRowCount(kEffectRows);
  effects_->setHorizontalHeaderLabels(
      {Pick(lang, "", " "), Pick(lang, "参数名", "Parameter name"), Pick(lang, "参数值", "Value")});
  for (int r = 0; r < kEffectRows; ++r) {
    const EffectRow& row = EffectParameterList[r];
    // Row numbers are shown one-based.
    const QString texts[3] = {QString::number(r + 1), Pick(lang, row.chinese, row.english), {}};
    for (int c = 0; c < 3; ++c) {
      auto* it = new QTableWidgetItem(texts[c]);
      it->setTextAlignment(c == 1 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
      effects_->setItem(r, c, it);
    }
  }
  effects_->setColumnWidth(0, kEffectColumns[0]);
  effects_->resizeColumnToContents(1);
  effects_->setColumnWidth(2, kEffectColumns[2]);
  // Room for the three columns and the scroll bar, in this language.
  effects_->setMinimumWidth(effects_->columnWidth(0) + effects_->columnWidth(1) +
                            effects_->columnWidth(2) + 22);
}

// Base Retarget already refreshes; Relabel then refreshes again with the texts of the new view.
void CDialogMusic::Retarget(int view) {
  view_ = std::clamp(view, 0, 2);
  app_.Shared().musicChannelGroup = view_;
  ConsolePage::Retarget(view_);  // runs Refresh
  Relabel();
}

// Texts do not depend on the view, so a button click only needs a Refresh.
void CDialogMusic::SetView(int view) {
  view_ = std::clamp(view, 0, 2);
  app_.Shared().musicChannelGroup = view_;
  Refresh();
}

void CDialogMusic::Refresh() {
  DspContext& ctx = app_.Context();
  const int lang = app_.Language();
  for (int k = 0; k < kPorts; ++k) {
    // Only toA is read: any nonzero value checks the A button, zero checks B.
    const bool toA = ctx.model.ModelInt(key::MicPort(k).toA) != 0;
    ports_[k].channel[toA ? 0 : 1]->setChecked(true);
  }
  // Ports 3 and 4 are shown only when the model's port count equals kPorts; a model reporting 2
  // shows ports 1 and 2 alone.
  const bool fourPorts = models::MicPortCount(ctx.identity.Get().modelName) == kPorts;
  for (int k = 2; k < kPorts; ++k) {
    const Port& p = ports_[k];
    for (QWidget* w : std::initializer_list<QWidget*>{
             p.name, p.channel[0], p.channel[1], meters_[k], p.gateCaption, p.gate, p.gateValue,
             p.volumeCaption, p.volume, p.volumeValue})
      w->setVisible(fourPorts);
  }
  for (int v = 0; v < 3; ++v) viewButtons_[v]->setChecked(v == view_);
  // Effect parameters belong to the microphone channels, so the music view disables them.
  const bool effectsOn = view_ != 2;
  for (QWidget* w :
       std::initializer_list<QWidget*>{effects_, valueSlider_, valueText_, rowName_, reverbThumb_,
                                       echoThumb_, echoCaption_, echoType_[0], echoType_[1]})
    w->setEnabled(effectsOn);
  for (int k = 0; k < kPorts; ++k) {
    const QSignalBlocker bg(ports_[k].gate), bv(ports_[k].volume);
    // Clamped to 0..100 whatever the stored value, e.g. a stored 130 shows as 100.
    const int gate = std::clamp(ctx.model.ModelInt(key::MicPort(k).gate), 0, 100);
    const int volume = std::clamp(ctx.model.ModelInt(key::MicPort(k).volume), 0, 100);
    ports_[k].gate->setValue(gate);
    ports_[k].gateValue->setText(QString::number(gate));
    ports_[k].volume->setValue(volume);
    ports_[k].volumeValue->setText(QString::number(volume));
  }

  // For view 1: kMicBankB, microphone channel 1's equalizer bypass, 15 rows.
  eq_->Show(kViewBanks[view_], BypassKey(view_), kViewRows[view_]);
  eq_->SetListColors(kViewColours[view_], QColor(20, 20, 20));

  // View 0 reads channel 0, views 1 and 2 channel 1; in the music view the effect controls are
  // disabled.
  const int channel = Channel();
  for (int r = 0; r < kEffectRows; ++r)
    effects_->item(r, 2)->setText(EffectValueText(r, EffectPosition(ctx, r, channel), lang));
  echoType_[ctx.model.ModelInt(key::MicChannel(channel).echoType) != 0 ? 1 : 0]->setChecked(true);
  const int position = EffectPosition(ctx, row_, channel);
  valueText_->setText(EffectValueText(row_, position, lang));
  // The slider's range was set by SelectRow for row_, so clamping keeps the position inside it.
  if (effectsOn) {
    const QSignalBlocker b(valueSlider_);
    valueSlider_->setValue(std::clamp(position, valueSlider_->minimum(), valueSlider_->maximum()));
  }
  // Cyan for channel A, green otherwise.
  const QColor effectText = view_ == 0 ? QColor(0, 200, 255) : QColor(0, 255, 0);
  for (int r = 0; r < kEffectRows; ++r)
    for (int c = 0; c < 3; ++c) effects_->item(r, c)->setForeground(effectText);

  // In the music view no bypass key is passed, so the thumbnails show no bypass.
  const std::optional<ParamKey> none;
  const key::MicChannelKeys keys = key::MicChannel(channel);
  LoadThumbnail(reverbThumb_, ReverbBank(channel),
                effectsOn ? std::optional(keys.reverbEqBypass) : none, kThumbColours[view_]);
  LoadThumbnail(echoThumb_, EchoBank(channel), effectsOn ? std::optional(keys.echoEqBypass) : none,
                kThumbColours[view_]);
  // With the meters off the status block is still read once, so the format label follows the
  // processor.
  if (!meterTimer_.isActive()) MeterTick();  // the input format, even with the meters off
}

// Decodes each of the thumbnail's bands from the bank and copies type, frequency, gain and Q into
// it.
void CDialogMusic::LoadThumbnail(CSmallEqPanel* thumb, int bank, std::optional<ParamKey> bypass,
                                 const QColor& c) {
  DspContext& ctx = app_.Context();
  for (int n = 0; n < CSmallEqPanel::kBands; ++n) {
    const DecodedBand d = ReadEqBand(ctx, bank, n);
    thumb->SetBandType(n, d.type);
    thumb->SetBandFrequency(n, static_cast<float>(d.frequency));
    thumb->SetBandGain(n, d.gain);
    thumb->SetBandQ(n, d.q);
  }
  // Bypass is shown only when a key was given and its model value is nonzero.
  thumb->SetBypass(bypass && ctx.model.ModelInt(*bypass) != 0);
  thumb->SetCurveColor(c);
}

// Hard-coded texts come first so the base Relabel can replace those its language table has; the
// effect table is rebuilt before Refresh fills its value column.
void CDialogMusic::Relabel() {
  const int lang = app_.Language();
  for (int k = 0; k < kPorts; ++k) {
    Port& p = ports_[k];
    p.name->setText(Pick(lang, "话筒口", "Mic ") + QString::number(k + 1));
    p.channel[0]->setText(Pick(lang, "通道A", "CH A"));
    p.channel[1]->setText(Pick(lang, "通道B", "CH B"));
    p.gateCaption->setText(Pick(lang, "噪声门", "MNG"));
    const QString gateTip = Pick(lang, "话筒噪声门：低于此电平的话筒声音被关闭",
                                 "Microphone noise gate: mic sound below this level is shut off");
    p.gateCaption->setToolTip(gateTip);
    p.gate->setToolTip(gateTip);
    p.volumeCaption->setText(Pick(lang, "音量", "Vol"));
  }
  musicGroup_->setTitle(Pick(lang, "音乐电平", "Music Peak"));
  const QString meterTip =
      Pick(lang, "电平表：刻度单位为dB（0 dB为满刻度），方框中的数字为峰值",
           "Level meter: scale in dB (0 dB is full scale); the framed number is the peak");
  for (CPeakMeterCtrl* m : meters_) m->setToolTip(meterTip);
  levelSwitch_->setText(Pick(lang, "电平显示", "Level meters"));
  const char* const viewZh[] = {"话筒通道A", "话筒通道B", "音乐"};
  const char* const viewEn[] = {"Mic CH A", "Mic CH B", "Music"};
  for (int v = 0; v < 3; ++v) viewButtons_[v]->setText(Pick(lang, viewZh[v], viewEn[v]));
  echoCaption_->setText(Pick(lang, "回声均衡类型", "Echo Type"));
  echoType_[0]->setText(Pick(lang, "单声回声", "Mono"));
  echoType_[1]->setText(Pick(lang, "双声回声", "Stereo"));
  thumbTexts_[0]->setText(Pick(lang, "混响均衡", "Reverb EQ"));
  thumbTexts_[1]->setText(
      Pick(lang, "点击下面方框进入混响均衡调节界面", "Click to enter reverb EQ"));
  thumbTexts_[2]->setText(Pick(lang, "回声均衡", "Echo EQ"));
  thumbTexts_[3]->setText(Pick(lang, "点击下面方框进入回声均衡调节界面", "Click to enter echo EQ"));
  ConsolePage::Relabel();  // the language table's texts, where it has them
  // The row name takes the room of the longest one, so picking a row never moves the page.
  int widest = 0;
  for (const EffectRow& r : EffectParameterList)
    widest = std::max(widest,
                      rowName_->fontMetrics().horizontalAdvance(Pick(lang, r.chinese, r.english)));
  rowName_->setFixedWidth(widest + 4);
  // The hints wrap to two lines in the narrow thumbnail column; keep that height in the page's
  // minimum, so the editor below never loses it.
  for (QLabel* hint : {thumbTexts_[1], thumbTexts_[3]})
    hint->setMinimumHeight(hint->heightForWidth(kThumbWidth));
  // Must precede Refresh, which writes into the value column items this creates.
  BuildEffectList();
  eq_->SetLanguage(lang);
  Refresh();
  // Refresh does not touch the row name or the selection, and the rebuilt table has lost its
  // selection, so both are restored here.
  rowName_->setText(
      Pick(lang, EffectParameterList[row_].chinese, EffectParameterList[row_].english));
  effects_->selectRow(row_);
}

// Rows outside the table are ignored. Range and value are set under one blocker, so picking a row
// writes nothing to the processor.
void CDialogMusic::SelectRow(int row) {
  if (row < 0 || row >= kEffectRows) return;
  row_ = row;
  const EffectRow& r = EffectParameterList[row];
  const int lang = app_.Language();
  const int position = EffectPosition(app_.Context(), row, Channel());
  {
    const QSignalBlocker b(valueSlider_);
    valueSlider_->setRange(r.minimum, r.maximum);
    // A stored position outside the row's range puts the slider at the nearest end, e.g. 25 with a
    // maximum of 20 shows 20.
    valueSlider_->setValue(std::clamp(position, r.minimum, r.maximum));
  }
  valueText_->setText(EffectValueText(row, position, lang));
  rowName_->setText(Pick(lang, r.chinese, r.english));
  effects_->selectRow(row);
}

// Reached through the slider's valueChanged; writes the effect, then updates the table cell and
// the text box alike.
void CDialogMusic::OnValue(int position) {
  if (view_ == 2) return;
  WriteEffect(app_.Context(), row_, Channel(), position);
  const QString text = EffectValueText(row_, position, app_.Language());
  effects_->item(row_, 2)->setText(text);
  valueText_->setText(text);
}

// Steps from the slider, not from the model: at 10 with a delta of -3 and a minimum of 0 it goes
// to 7; at the minimum a further step leaves the value and writes nothing.
void CDialogMusic::StepValue(int delta) {
  if (view_ == 2) return;
  const EffectRow& r = EffectParameterList[row_];
  const int p = std::clamp(valueSlider_->value() + delta, r.minimum, r.maximum);
  if (p != valueSlider_->value()) valueSlider_->setValue(p);  // writes through OnValue
}

// Writes both routing keys as a pair: channel 0 sends toA 100 and toB 0, channel 1 the reverse.
void CDialogMusic::RouteChannel(int port, int channel) {
  DspContext& ctx = app_.Context();
  SetParameter(ctx, key::MicPort(port).toA, channel == 0 ? 100 : 0);
  SetParameter(ctx, key::MicPort(port).toB, channel == 0 ? 0 : 100);
}

void CDialogMusic::OpenThumbnail(bool echo) {
  if (view_ == 2) return;
  // The effects page argument is 0 or 1 for the reverb of channel A or B, 2 or 3 for their echo.
  Navigate(page::kEffects, (echo ? 2 : 0) + view_);
}

void CDialogMusic::ShowMeterState() {
  {
    const QSignalBlocker b(levelSwitch_);
    levelSwitch_->setChecked(app_.Shared().peakPolling);
  }
  // Meters count as fed only when polling is on and the backend is connected; either missing greys
  // them.
  const bool fed = app_.Shared().peakPolling && app_.Backend().Connected();
  for (CPeakMeterCtrl* m : meters_) m->SetOff(!fed);
  // Levels change only while they are polled; a page that shows grey meters does no work.
  if (fed && !meterTimer_.isActive()) meterTimer_.start(kMeterPeriodMs);
  if (!fed && meterTimer_.isActive()) {
    meterTimer_.stop();
    MeterTick();  // the last levels and the input format stay as the processor sent them
  }
}

// Copies each status meter into meters_ by index, so status::kMeters must not exceed the six
// meters; indexes run ports 1 to 4, then music left and right.
void CDialogMusic::MeterTick() {
  DspContext& ctx = app_.Context();
  const StatusBlock s = ctx.status.Get();
  for (int i = 0; i < status::kMeters; ++i) {
    // A one-element array, matching the single band each meter was set to.
    const int v[] = {status::Meter(s, i)};
    meters_[static_cast<size_t>(i)]->SetMeterData(v, 0);
  }
  // The converter chips the About box names; kept apart from the input-board description,
  // which the input source window reads.
  app_.Shared().hardwareCodes = status::HardwareCodes(s);
  if (const char* format = status::InputFormatName(status::InputFormat(s)))
    format_->setText(QString::fromLatin1(format));
}

// In the microphone views, Left and Down step the selected value by -1, Up and Right by +1, and
// the key is consumed; everything else goes to the base filter.
bool CDialogMusic::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched == effects_ && view_ != 2) {
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Left:
      case Qt::Key_Down:
        StepValue(-1);
        return true;
      case Qt::Key_Up:
      case Qt::Key_Right:
        StepValue(1);
        return true;
      default:
        break;
    }
  }
  return ConsolePage::eventFilter(watched, event);
}

namespace {
// Registers the page with three named entries for views 0, 1 and 2.
const PageRegistration kMusicPage(
    {page::kMusic,
     "CDialogMusic",
     "话筒音乐",
     "Microphone and music",
     {{"music_page_mic_a", 0}, {"music_page_mic_b", 1}, {"music_page_music", 2}}},
    [](ConsoleApp& app, int view, QWidget* parent) { return new CDialogMusic(app, view, parent); });
}  // namespace

}  // namespace dsp::gui
