/*
 * Runs the room page: a room level slider and a locate box for each output, the room's width and
 * length, and the positions of the listener (object 0) and the speakers on edits with arrow
 * buttons, next to a panel that draws them. Each edit, arrow button or panel drag is parsed, then
 * shown on the other controls and on the panel, and written to the context. Positions are parsed
 * against the room size held by the two size arrow buttons, so that size and the position ranges
 * are set before positions are read. Refresh reads everything back from the context, and Relabel
 * renames the channel captions and value texts.
 */
#include "pages/room_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/console_app.h"
#include "app/console_backend.h"
#include "app/texts.h"
#include "protocol/context.h"
#include "protocol/param_keys.h"
#include "protocol/write_path.h"
#include "speakers/output_link.h"
#include "speakers/room.h"
#include "widgets/output_tabs.h"
#include "widgets/slider_row.h"
#include "widgets/up_down.h"
#include "widgets/value_text.h"
#include "widgets/wheel_router.h"

namespace dsp::gui {
namespace {

// Control ids of the dialog template, output c = 1..8 at [c - 1].
constexpr int kLocateIds[CSSVCDlg::kOutputs] = {1231, 1232, 1233, 1234, 1235, 1236, 1240, 1241};
// Offsets by output number, so output 3 uses label 1125, slider 1043 and value 1133.
constexpr int kChannelLabelId = 1122;  // + c
constexpr int kSliderId = 1040;        // + c
constexpr int kValueId = 1130;         // + c
constexpr int kSpeakerCaptionIds[kRoomSpeakers] = {1011, 1012, 1013, 1022, 1023, 1017, 1018, 1019};
constexpr int kSizeEditIds[2] = {1038, 1039}, kSizeSpinIds[2] = {1242, 1243};
constexpr int kSizeCaptionIds[2] = {1229, 1139};
constexpr int kUnitCaption = 1005, kReset = 1216, kRoomCaption = 1007, kModify = 1239;
constexpr int kListenerCaption = 1006, kCenter = 1238, kSpeakersCaption = 1002;

// For the listener (o = 0) the X edit is 1230. For any other object it is 1048 + 2o, and the Y
// edit is 1049 + 2o. So speaker 1 gets 1050 and 1051, and the listener's Y edit gets 1049.
int PositionEditId(int o, int axis) {
  return axis == 0 ? (o == 0 ? 1230 : 1048 + 2 * o) : 1049 + 2 * o;
}
// Two ids per object, X then Y. For example, object 2's Y button is 1244 + 4 + 1 = 1249.
int PositionSpinId(int o, int axis) {
  return 1244 + 2 * o + axis;
}

// The sign is always written, with one decimal: 2.5 gives "+2.5m" and -0.25 gives "-0.2m" or
// "-0.3m", as printf rounds.
QString Metres(float v) {
  return QString::asprintf("%+-.1fm", static_cast<double>(v));
}
// Positions go to the arrow buttons in tenths of a metre, the fraction dropped.
int Tenths(float v) {
  // The cast truncates toward zero, so -1.25 m becomes -12.
  return static_cast<int>(v * 10.0f);
}
// The room parsers take std::string, so the edit text is converted here.
std::string Std(const QString& s) {
  return s.toStdString();
}

}  // namespace

CSSVCDlg::CSSVCDlg(ConsoleApp& app, QWidget* parent) : ConsolePage(app, page::kRoom, 0, parent) {
  PaintDialogBackground(this);
  tabs_ = new OutputTabRow([this](int id, int arg) { Navigate(id, arg); }, this);
  tabs_->SetPressed(OutputTabRow::kLocationTab);

  // Both a pick and a drag on the panel go to PanelObject, which writes the position and updates
  // the edits.
  panel_ = Tagged(new CSSVolumePanel(this), kPanelId);
  panel_->setMinimumSize(240, 200);
  connect(panel_, &CSSVolumePanel::ObjectPicked, this, &CSSVCDlg::PanelObject);
  connect(panel_, &CSSVolumePanel::ObjectMoved, this, &CSSVCDlg::PanelObject);

  auto* body = new QHBoxLayout;
  body->setSpacing(8);
  body->addWidget(BuildLevels(), 0, Qt::AlignTop);
  body->addWidget(BuildRoom(), 0, Qt::AlignTop);
  body->addWidget(panel_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 4, 6, 6);
  layout->setSpacing(4);
  layout->addWidget(tabs_);
  layout->addLayout(body, 1);

  // The position edits take no wheel turns, and pass none on to the page either.
  WheelRouter* wheel = WheelRouter::Of(this);
  // These loops read the edits created in BuildRoom, so they must run after the layout calls
  // above.
  for (QLineEdit* e : sizeEdits_) wheel->Add(e, {}, WheelRouter::When::Focused);
  for (const ObjectRow& obj : objects_)
    for (QLineEdit* e : obj.edit) wheel->Add(e, {}, WheelRouter::When::Focused);

  // Levels come first, then Relabel sets the captions and value texts, and the room is filled
  // last.
  RefreshLevels();
  Relabel();
  RefreshRoom();
}

CSSVCDlg::~CSSVCDlg() = default;

QWidget* CSSVCDlg::BuildLevels() {
  auto* box = new QGroupBox(this);
  auto* g = new QGridLayout(box);
  g->setVerticalSpacing(4);
  for (int c = 1; c <= kOutputs; ++c) {
    OutputRow& row = outputs_[c - 1];
    row.locate = Tagged(new QCheckBox(box), kLocateIds[c - 1]);
    // The slider row is assigned into the row's SliderRow base, which leaves locate untouched. It
    // sits in column 1 because the locate box takes column 0.
    static_cast<SliderRow&>(row) = AddSliderRow(
        g, c - 1, 1,
        {kChannelLabelId + c, kSliderId + c, kValueId + c, 0, kLevelMax, "5000%", 110});
    connect(row.locate, &QCheckBox::clicked, this,
            [this, c](bool checked) { ClickLocate(c, checked); });
    // Writes the position as output c's room level and formats the value text itself.
    connect(row.slider, &QSlider::valueChanged, this, [this, c](int p) {
      SetParameter(app_.Context(), key::Output(c - 1).roomLevel, p);
      outputs_[c - 1].value->setText(PercentText(p));
    });
    g->addWidget(row.locate, c - 1, 0);
  }
  return box;
}

QWidget* CSSVCDlg::BuildRoom() {
  auto* box = new QGroupBox(this);
  auto* g = new QGridLayout(box);
  g->setVerticalSpacing(3);
  g->setHorizontalSpacing(4);
  // Every edit holds at most "-10.0m"; the panel takes the width they leave.
  auto edit = [box](int id) {
    auto* e = Tagged(new QLineEdit(box), id);
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("-10.0m")) + 16);
    return e;
  };
  auto spin = [box](int id) { return Tagged(new UpDownControl(box), id); };
  auto caption = [box](int id) { return Tagged(new QLabel(box), id); };

  int r = 0;
  g->addWidget(caption(kUnitCaption), r++, 0, 1, 6);
  g->addWidget(caption(kRoomCaption), r++, 0, 1, 6);
  for (int axis = 0; axis < 2; ++axis) {
    sizeEdits_[axis] = edit(kSizeEditIds[axis]);
    sizeSpins_[axis] = spin(kSizeSpinIds[axis]);
    // The room's width and length come and go through these two buttons, in whole metres.
    sizeSpins_[axis]->SetRange(kRoomMinSize, kRoomMaxSize);
    connect(sizeSpins_[axis], &UpDownControl::Stepped, this,
            [this, axis](int p) { SizeStepped(axis, p); });
    g->addWidget(caption(kSizeCaptionIds[axis]), r, 0);
    g->addWidget(sizeEdits_[axis], r, 1);
    g->addWidget(sizeSpins_[axis], r, 2);
    ++r;
  }
  modify_ = Tagged(new QPushButton(box), kModify);
  connect(modify_, &QPushButton::clicked, this, &CSSVCDlg::ApplySize);
  // r has already moved past both size rows, so r - 2 puts the button beside them, spanning two
  // rows.
  g->addWidget(modify_, r - 2, 3, 2, 3, Qt::AlignCenter);

  auto axisHeaders = [&](int row) {
    g->addWidget(new QLabel(QStringLiteral("X(m)"), box), row, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Y(m)"), box), row, 3, 1, 2);
  };
  // Object 0 is the listener and objects 1..kRoomSpeakers are the speakers. Pressing Return in
  // either edit of a row re-reads both axes of that object.
  auto objectRow = [&](int o, int row) {
    for (int axis = 0; axis < 2; ++axis) {
      ObjectRow& obj = objects_[o];
      obj.edit[axis] = edit(PositionEditId(o, axis));
      obj.spin[axis] = spin(PositionSpinId(o, axis));
      connect(obj.edit[axis], &QLineEdit::returnPressed, this, [this, o] { EnterPosition(o); });
      connect(obj.spin[axis], &UpDownControl::Stepped, this,
              [this, o, axis](int p) { PositionStepped(o, axis, p); });
      g->addWidget(obj.edit[axis], row, 1 + 2 * axis);
      g->addWidget(obj.spin[axis], row, 2 + 2 * axis);
    }
  };

  g->addWidget(caption(kListenerCaption), r, 0);
  axisHeaders(r++);
  objectRow(0, r);
  center_ = Tagged(new QPushButton(box), kCenter);
  connect(center_, &QPushButton::clicked, this, &CSSVCDlg::CenterListener);
  g->addWidget(center_, r++, 5);

  g->addWidget(caption(kSpeakersCaption), r, 0);
  axisHeaders(r++);
  for (int k = 1; k <= kRoomSpeakers; ++k) {
    g->addWidget(caption(kSpeakerCaptionIds[k - 1]), r, 0);
    objectRow(k, r++);
  }
  reset_ = Tagged(new QPushButton(box), kReset);
  connect(reset_, &QPushButton::clicked, this, &CSSVCDlg::ResetRoomLayout);
  // r - 1 is the row of the last speaker, so the reset button sits at its right.
  g->addWidget(reset_, r - 1, 5);
  return box;
}

void CSSVCDlg::Refresh() {
  RefreshLevels();
  // A full read or the output page may have given an output another channel type.
  RelabelChannels();
  RefreshRoom();
}

void CSSVCDlg::RefreshLevels() {
  tabs_->SetPressed(OutputTabRow::kLocationTab);
  DspContext& ctx = app_.Context();
  // When connected, the context's located channel type is matched to the first output whose
  // channel type equals it. If none matches, box stays 0 and every box is unticked. When not
  // connected, the located box comes from the context directly.
  if (app_.Backend().Connected()) {
    const int code = LocatedChannelType(ctx);
    int box = 0;
    for (int c = 1; c <= kOutputs && box == 0; ++c)
      if (OutputChannelType(ctx, c - 1) == code) box = c;
    ShowLocated(box);
  } else {
    ShowLocated(LocatedOutputBox(ctx));
  }
  for (int c = 1; c <= kOutputs; ++c) {
    const int v = ctx.model.ModelInt(key::Output(c - 1).roomLevel);
    OutputRow& row = outputs_[c - 1];
    // The slider is held to 0..kLevelMax, but the text shows the stored value unheld. A value
    // above kLevelMax puts the slider at its end and shows its own percent.
    row.Show(std::clamp(v, 0, kLevelMax), PercentText(v));
  }
}

void CSSVCDlg::RefreshRoom() {
  const RoomLayout layout = CurrentRoomLayout(app_.Context());
  // The panel gets the new size before any object is placed on it.
  panel_->SetRoomSize(static_cast<float>(layout.width), static_cast<float>(layout.length));
  const int size[2] = {layout.width, layout.length};
  for (int axis = 0; axis < 2; ++axis) {
    sizeSpins_[axis]->SetPosition(size[axis]);
    sizeEdits_[axis]->setText(QString::asprintf("%dm", size[axis]));
  }
  // The ranges follow the new size before the object positions go onto the arrow buttons.
  SetPositionRanges(layout.width, layout.length);
  for (int o = 0; o < kRoomObjects; ++o) {
    const RoomPoint p = layout.Object(o);
    panel_->SetObjectPosition(o, p.x, p.y);
    ShowObject(o, p.x, p.y);
  }
  tabs_->SetPressed(OutputTabRow::kLocationTab);
}

void CSSVCDlg::Relabel() {
  tabs_->Relabel(app_.Language());
  ConsolePage::Relabel();
  panel_->SetLanguage(app_.Language());
  RelabelChannels();
  // The table holds the value texts as formats; the values themselves come from the sliders.
  for (const OutputRow& row : outputs_) row.value->setText(PercentText(row.slider->value()));
}

void CSSVCDlg::RelabelChannels() {
  for (OutputRow& row : outputs_)
    row.locate->setToolTip(app_.Text("只让此输出发声，用来确认它的音箱所在",
                                     "Play through this output alone to find "
                                     "its speaker"));
  const bool english = app_.Language() == kEnglish;
  for (int c = 1; c <= kOutputs; ++c) {
    const int type = OutputChannelType(app_.Context(), c - 1);
    QString name;
    // A type outside 0..kChannelTypeCount - 1 leaves the name empty, so the caption reads "()".
    if (type >= 0 && type < kChannelTypeCount) {
      const ChannelTypeName& n = kChannelTypeNames[static_cast<size_t>(type)];
      name = QString::fromUtf8(english ? n.en.data() : n.zh.data(),
                               static_cast<qsizetype>(english ? n.en.size() : n.zh.size()));
    }
    outputs_[c - 1].caption->setText(QStringLiteral("(%1)").arg(name));
  }
}

void CSSVCDlg::SetPositionRanges(int width, int length) {
  for (ObjectRow& obj : objects_) {
    // The ranges are in tenths, so ±5 × width tenths is half the width each side of the centre. A
    // width of 10 gives -50..50, which is ±5.0 m.
    obj.spin[0]->SetRange(-5 * width, 5 * width);
    obj.spin[1]->SetRange(-5 * length, 5 * length);
  }
}

void CSSVCDlg::ShowObject(int o, float x, float y) {
  ObjectRow& obj = objects_[o];
  obj.edit[0]->setText(Metres(x));
  obj.edit[1]->setText(Metres(y));
  obj.spin[0]->SetPosition(Tenths(x));
  obj.spin[1]->SetPosition(Tenths(y));
}

void CSSVCDlg::ShowLocated(int c) {
  for (int i = 1; i <= kOutputs; ++i) {
    QCheckBox* box = outputs_[i - 1].locate;
    // The blocker holds back the box's signals while it is set. Only box c ends ticked, and c = 0
    // unticks all of them.
    const QSignalBlocker block(box);
    box->setChecked(i == c);
  }
}

void CSSVCDlg::ClickLocate(int c, bool checked) {
  // The context does the locating, and the page then shows only c ticked, or no box at all after
  // an untick.
  ClickLocateBox(app_.Context(), c, checked);
  ShowLocated(checked ? c : 0);
}

void CSSVCDlg::ApplySize() {
  // Both sizes are parsed from the edits and written back as "Nm". They then go to the arrow
  // buttons, the panel and the context, and the position ranges are set last.
  const int w = RoomSizeFromText(Std(sizeEdits_[0]->text()));
  const int l = RoomSizeFromText(Std(sizeEdits_[1]->text()));
  sizeEdits_[0]->setText(QString::asprintf("%dm", w));
  sizeEdits_[1]->setText(QString::asprintf("%dm", l));
  sizeSpins_[0]->SetPosition(w);
  sizeSpins_[1]->SetPosition(l);
  panel_->SetRoomSize(static_cast<float>(w), static_cast<float>(l));
  SetRoomSize(app_.Context(), w, l);
  SetPositionRanges(w, l);
}

void CSSVCDlg::SizeStepped(int axis, int position) {
  // Only the stepped edit gets the bare number. ApplySize re-parses both edits, so any unapplied
  // text in the other edit is applied as well.
  sizeEdits_[axis]->setText(QString::number(position));
  ApplySize();
}

void CSSVCDlg::EnterPosition(int o) {
  ObjectRow& obj = objects_[o];
  // The room size passed to the parser is the arrow buttons' position, meaning the size last
  // applied, not any unapplied text in the size edits.
  const float x = RoomPositionFromText(Std(obj.edit[0]->text()), sizeSpins_[0]->Position());
  const float y = RoomPositionFromText(Std(obj.edit[1]->text()), sizeSpins_[1]->Position());
  ShowObject(o, x, y);
  panel_->SetObjectPosition(o, x, y);
  ApplyObjectPosition(app_.Context(), o, x, y);
}

void CSSVCDlg::PositionStepped(int o, int axis, int position) {
  ObjectRow& obj = objects_[o];
  // The step arrives in tenths, so 23 becomes "+2.3m". Both edits are then parsed and rewritten,
  // and this arrow button keeps the position it stepped to.
  obj.edit[axis]->setText(Metres(static_cast<float>(position) / 10.0f));
  obj.edit[axis]->setFocus();
  const float x = RoomPositionFromText(Std(obj.edit[0]->text()), sizeSpins_[0]->Position());
  const float y = RoomPositionFromText(Std(obj.edit[1]->text()), sizeSpins_[1]->Position());
  obj.edit[0]->setText(Metres(x));
  obj.edit[1]->setText(Metres(y));
  panel_->SetObjectPosition(o, x, y);
  ApplyObjectPosition(app_.Context(), o, x, y);
}

void CSSVCDlg::PanelObject(const CSSVolumePanel::Object& object) {
  // The panel already shows the move, so only the context and the edits follow it, in that order.
  ApplyPanelMove(app_.Context(), object.index, object.x, object.y);
  ShowObject(object.index, object.x, object.y);
}

void CSSVCDlg::CenterListener() {
  // Puts the listener, object 0, at 0,0 on the panel, in the context and on its edits.
  panel_->SetObjectPosition(0, 0, 0);
  ApplyObjectPosition(app_.Context(), 0, 0, 0);
  ShowObject(0, 0, 0);
}

void CSSVCDlg::ResetRoomLayout() {
  // After the context is reset, RefreshRoom reads the whole layout back, sizes and ranges
  // included.
  ResetRoom(app_.Context());
  RefreshRoom();
}

namespace {
// Registers the page under page::kRoom. The factory ignores its output argument.
const PageRegistration kRoomPage(
    {page::kRoom, "CSSVCDlg", "声场定位", "Surround room", {{"room_page", 0}}},
    [](ConsoleApp& app, int, QWidget* parent) { return new CSSVCDlg(app, parent); });
}  // namespace

}  // namespace dsp::gui
