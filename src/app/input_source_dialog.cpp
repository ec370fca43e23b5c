/*
 * Builds the input source windows and keeps their controls in step with the model. The constructor
 * creates a radio, slider and percent label for every input and places the rows the template
 * labels. User clicks and slider moves go straight to SetParameter. Refresh copies gains and the
 * selected source from the model with signals blocked, so showing values writes nothing back, and
 * may add row 5 once. The settings variant then lays the rows out again from the board
 * description; both windows are created through static registrations keyed by SecondaryKind.
 */
#include "app/input_source_dialog.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>

#include "app/console_app.h"
#include "app/tool_window_util.h"
#include "protocol/context.h"
#include "protocol/param_keys.h"
#include "protocol/write_path.h"
#include "widgets/table_range.h"
#include "widgets/value_text.h"

namespace dsp::gui {

namespace {

// Control ids per input, indexed by input number. InputRowControlIds indexes this array directly,
// so input must lie in 0..kMusicInputs-1.
constexpr std::array<InputRowIds, kMusicInputs> kRowIds{{
    {1243, 1257, 1267},
    {1244, 1258, 1268},
    {1245, 1259, 1269},
    {1246, 1260, 1270},
    {1247, 1261, 1271},
    {1248, 1049, 1272},
    {1249, 1262, 1273},
    {1250, 1263, 1274},
    {1251, 1264, 1275},
    {1252, 1265, 1276},
    {1253, 1054, 1277},
    {1254, 1052, 1278},
    {1255, 1266, 1279},
    {1256, 1053, 1280},
}};

struct TemplateHeight {
  int id;
  int heightDlu;
};
// Window heights per template id, in dialog units.
constexpr TemplateHeight kTemplateHeights[] = {
    {512, 318}, {527, 139}, {528, 128}, {529, 135}, {530, 183}, {532, 199}, {534, 227}, {535, 159},
    {536, 139}, {537, 246}, {538, 90},  {539, 90},  {540, 183}, {541, 131}, {542, 318}};

}  // namespace

// Linear search. An id not in the table gets the first entry's height, so an unknown template
// opens 318 DLU high.
int TemplateHeightDlu(int templateId) {
  for (const TemplateHeight& t : kTemplateHeights)
    if (t.id == templateId) return t.heightDlu;
  return kTemplateHeights[0].heightDlu;
}

// Self-describing input boards open the settings window, which is laid out from the board's own
// description; all other boards open the fixed-template window.
SecondaryKind InputSourceKind(const DspContext& ctx) {
  return models::IsSelfDescribingBoard(ctx.identity.Get().inputBoard)
             ? SecondaryKind::InputSourceSettings
             : SecondaryKind::InputSource;
}

InputRowIds InputRowControlIds(int input) {
  return kRowIds[static_cast<size_t>(input)];
}

// template_ is kept as a reference, so the template passed in must outlive the window.
InputSourceWindow::InputSourceWindow(ConsoleApp& app, SecondaryKind kind, const InputTemplate& t,
                                     QWidget* parent)
    : SecondaryWindow(app, kind, parent), template_(t) {
  setWindowTitle(app_.Text("音源设置", "Source setting"));
  group_ = new QButtonGroup(this);
  for (int i = 0; i < kMusicInputs; ++i) {
    const InputRowIds ids = kRowIds[static_cast<size_t>(i)];
    Row& r = rows_[static_cast<size_t>(i)];
    // A null label marks an input the template does not show. It still gets its widgets, named by
    // DefaultInputLabel, so a later layout can show it.
    const char* label = t.labels[static_cast<size_t>(i)];
    r.radio = Tagged(
        new QRadioButton(QString::fromUtf8(label ? label : models::DefaultInputLabel(i)), this),
        ids.radio);
    r.slider = Tagged(new QSlider(Qt::Horizontal, this), ids.slider);
    SetTableRange(r.slider, key::InputGain(i));
    r.slider->setFocusPolicy(Qt::StrongFocus);
    r.percent = Tagged(new QLabel(this), ids.label);
    group_->addButton(r.radio, i);
    // The radio's index is written as the source directly; the button group unchecks the others.
    connect(r.radio, &QRadioButton::clicked, this,
            [this, i] { SetParameter(app_.Context(), key::kInputSource, i); });
    // Also fires on setValue, which is why Refresh blocks this slider's signals: model values
    // shown in it must not be written back as edits.
    connect(r.slider, &QSlider::valueChanged, this, [this, i](int position) {
      SetParameter(app_.Context(), key::InputGain(i), position);
      Percent(i)->setText(PercentText(position));
    });
  }
  LayOutTemplateRows(false);
  SetHeightDlu(TemplateHeightDlu(t.id));
}

// All three widgets of a row move together. Hidden rows still get a geometry, and topDlu is kept
// so RowTopDlu reports it. Radio and label are inset by 1 and 2 DLU on each side to sit centred on
// the 14 DLU slider.
void InputSourceWindow::PlaceRow(int input, int topDlu, bool shown) {
  Row& r = rows_[static_cast<size_t>(input)];
  r.topDlu = topDlu;
  r.radio->setGeometry(DluRect(kRadioX, topDlu + 1, kRadioW, kRowHeightDlu - 2));
  r.slider->setGeometry(DluRect(kSliderX, topDlu, kSliderW, kRowHeightDlu));
  r.percent->setGeometry(DluRect(kPercentX, topDlu + 2, kPercentW, kRowHeightDlu - 4));
  for (QWidget* w : std::initializer_list<QWidget*>{r.radio, r.slider, r.percent})
    w->setVisible(shown);
}

// Shown rows take consecutive slots. With only inputs 0, 2 and 3 labelled they sit at 10, 30 and
// 50 DLU. Unlabelled rows are hidden at the first slot, unless withRow5 gives input 5 the next
// free slot (70 in this example).
void InputSourceWindow::LayOutTemplateRows(bool withRow5) {
  // The shown rows stack from the top in input order; the QM1.4 extra row comes last.
  int slot = 0;
  for (int i = 0; i < kMusicInputs; ++i) {
    if (!template_.labels[static_cast<size_t>(i)]) continue;
    PlaceRow(i, kRowTopDlu + slot++ * kRowPitchDlu, true);
  }
  for (int i = 0; i < kMusicInputs; ++i) {
    if (template_.labels[static_cast<size_t>(i)]) continue;
    if (withRow5 && i == 5) {
      PlaceRow(i, kRowTopDlu + slot++ * kRowPitchDlu, true);
    } else {
      PlaceRow(i, kRowTopDlu, false);
    }
  }
}

// Only the height varies; the width is always kWindowWidthDlu.
void InputSourceWindow::SetHeightDlu(int dlu) {
  setFixedSize(DluX(kWindowWidthDlu), DluY(dlu));
}

// isHidden rather than isVisible, so the answer holds while the window itself is not shown.
bool InputSourceWindow::RowShown(int input) const {
  return !rows_[static_cast<size_t>(input)].radio->isHidden();
}

void InputSourceWindow::Refresh() {
  DspContext& ctx = app_.Context();
  for (int i = 0; i < kMusicInputs; ++i) {
    // Model values outside 0..100 are clamped before reaching slider and label, so 130 shows as
    // 100.
    const int v = std::clamp(static_cast<int>(ctx.model.ModelInt(key::InputGain(i))), 0, 100);
    const QSignalBlocker block(Slider(i));
    Slider(i)->setValue(v);
    Percent(i)->setText(PercentText(v));
  }
  const int selected = static_cast<int>(ctx.model.ModelInt(key::kInputSource));
  // An out-of-range source clears the selection. An exclusive group does not let its checked
  // button be unchecked, so exclusivity is lifted just for that call.
  if (selected >= 0 && selected < kMusicInputs) {
    Radio(selected)->setChecked(true);
  } else if (QAbstractButton* b = group_->checkedButton()) {
    group_->setExclusive(false);
    b->setChecked(false);
    group_->setExclusive(true);
  }
  // The QM1.4 board with the current command set also has the optical input.
  const Identity id = ctx.identity.Get();
  // row5Added_ makes this happen at most once per window. A template that already labels input 5
  // shows it anyway.
  if (!row5Added_ && !template_.labels[5] &&
      models::HasExtraOpticalInput(id.modelName, id.commandVersion)) {
    row5Added_ = true;
    LayOutTemplateRows(true);
  }
}

CDialogMusicInput::CDialogMusicInput(ConsoleApp& app, QWidget* parent)
    : InputSourceWindow(app, SecondaryKind::InputSource,
                        InputTemplateForModel(app.Context().identity.Get().modelName), parent) {}

CDialogMusicInputSet::CDialogMusicInputSet(ConsoleApp& app, QWidget* parent)
    : InputSourceWindow(app, SecondaryKind::InputSourceSettings,
                        InputTemplateById(models::kInputBoardTemplate), parent) {}

// The base pass fills values and may apply the template layout. The board layout then overrides
// positions, labels and height on every refresh.
void CDialogMusicInputSet::Refresh() {
  InputSourceWindow::Refresh();
  const std::array<uint8_t, 6> board = app_.Context().identity.Get().inputBoard;
  if (models::IsSelfDescribingBoard(board)) ApplyBoardLayout(board);
}

// Row 0 is never moved or hidden here. Each present input below it goes 35 DLU under the previous
// shown row; absent ones are hidden at their old top. With rows 0, 2 and 3 present and row 0 at
// 10, rows 2 and 3 sit at 45 and 80, the last bottom is 94 and the window is 154 DLU high. Every
// radio gets the board's label, hidden rows included.
void CDialogMusicInputSet::ApplyBoardLayout(const std::array<uint8_t, 6>& board) {
  const models::InputBoardLayout layout = models::DecodeInputBoard(board);
  int cursor = RowTopDlu(0);
  int lastBottom = cursor + kRowHeightDlu;
  for (int i = 1; i < kMusicInputs; ++i) {
    if (layout.present[static_cast<size_t>(i)]) {
      cursor += kBoardRowPitchDlu;
      PlaceRow(i, cursor, true);
      lastBottom = cursor + kRowHeightDlu;
    } else {
      PlaceRow(i, RowTopDlu(i), false);
    }
  }
  for (int i = 0; i < kMusicInputs; ++i)
    Radio(i)->setText(QString::fromUtf8(layout.labels[static_cast<size_t>(i)]));
  SetHeightDlu(lastBottom + kBoardBottomMarginDlu);
}

namespace {
// Registered during static initialization; the registry creates each window kind through these
// factories.
const SecondaryRegistration kInput(SecondaryKind::InputSource,
                                   [](ConsoleApp& app, QWidget* parent) {
                                     return new CDialogMusicInput(app, parent);
                                   });
const SecondaryRegistration kInputSet(SecondaryKind::InputSourceSettings,
                                      [](ConsoleApp& app, QWidget* parent) {
                                        return new CDialogMusicInputSet(app, parent);
                                      });
}  // namespace

}  // namespace dsp::gui
