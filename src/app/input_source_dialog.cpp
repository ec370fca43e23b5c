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
#include "protocol/write_path.h"

namespace dsp::gui {

namespace {

constexpr ParamKey kSelectedInput{4, 23};
constexpr uint8_t kFirstGainIndex = 24;

constexpr std::array<InputRowIds, kMusicInputs> kRowIds{{
    {1243, 1257, 1267}, {1244, 1258, 1268}, {1245, 1259, 1269}, {1246, 1260, 1270},
    {1247, 1261, 1271}, {1248, 1049, 1272}, {1249, 1262, 1273}, {1250, 1263, 1274},
    {1251, 1264, 1275}, {1252, 1265, 1276}, {1253, 1054, 1277}, {1254, 1052, 1278},
    {1255, 1266, 1279}, {1256, 1053, 1280},
}};

constexpr std::array<const char*, kMusicInputs> kDefaultLabels{
    "HDMI1", "HDMI2", "HDMI3",  "HDMI4", "HDMI5", "SPDIF1", "SPDIF2",
    "SPDIF3", "COAX1", "COAX2", "COAX3", "AUX1",  "AUX2",   "AUX3"};

constexpr const char* H1 = "HDMI1";
constexpr const char* H2 = "HDMI2";
constexpr const char* H3 = "HDMI3";
constexpr const char* H4 = "HDMI4";
constexpr const char* H5 = "HDMI5";
constexpr const char* S1 = "SPDIF1";
constexpr const char* S2 = "SPDIF2";
constexpr const char* A1 = "AUX1";
constexpr const char* BT = "Bluetooth";
constexpr const char* AN = "Android";
constexpr const char* no = nullptr;

// Inputs:                   0   1   2   3   4   5        6   7   8       9        10  11     12     13
const std::array<InputTemplate, 15> kTemplates{{
    {512, 318, kDefaultLabels},
    {527, 139, {H1, H2, H3, AN, no, no, no, no, no, no, no, no, no, no}},
    {528, 128, {no, no, no, no, no, "SPDIF", no, no, "COAX", no, no, "AUX", no, no}},
    {529, 135, {no, no, no, no, no, S1, no, no, no, no, no, "AUX", no, no}},
    {530, 183, {H1, H2, H3, H4, no, S1, no, no, no, no, no, A1, no, no}},
    {532, 199, {AN, H1, H2, H3, no, S1, S2, no, no, no, no, A1, no, no}},
    {534, 227, {H1, H2, H3, H4, no, S1, S2, no, no, no, no, A1, BT, no}},
    {535, 159, {no, no, no, no, no, S1, S2, no, "COAX1", "COAX2", no, A1, no, no}},
    {536, 139, {AN, H1, H2, no, no, S1, no, no, no, no, no, no, no, no}},
    {537, 246, {H1, H2, H3, H4, H5, S1, S2, no, no, no, no, "AUX", BT, no}},
    {538, 90, {no, no, no, no, no, S1, no, no, no, no, no, A1, no, no}},
    {539, 90, {no, no, no, no, no, S1, no, no, no, no, no, A1, no, no}},
    {540, 183, {H1, H2, H3, H4, no, S1, no, no, no, no, no, A1, no, no}},
    {541, 131, {no, no, no, no, no, "Digital", no, no, no, no, no, "RCA", "SC-USB", BT}},
    {542, 318, kDefaultLabels},
}};

struct ModelChoice {
  const char* name;
  int templateId;
};
// In the order they are compared.
constexpr std::array<ModelChoice, 17> kModelTemplates{{
    {"QM1.4", 527},   {"QM516", 528},   {"QM514", 538},  {"LT670", 538},   {"QM608", 529},
    {"QM482", 530},   {"RN482", 532},   {"PV482MB", 534}, {"PV482MC", 537}, {"LT680MB", 535},
    {"HB1.4", 536},   {"HB4.3", 536},   {"HB4.3MB", 536}, {"QM9100", 536},  {"Z2470", 539},
    {"ZN2470", 540},  {"KX07", 541},
}};

bool SameName(const std::string& a, const char* b) {
  return QString::fromStdString(a).compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

const InputTemplate& InputTemplateById(int id) {
  for (const InputTemplate& t : kTemplates) {
    if (t.id == id) return t;
  }
  return kTemplates.front();
}

const InputTemplate& InputTemplateForModel(const std::string& modelName) {
  for (const ModelChoice& m : kModelTemplates) {
    if (SameName(modelName, m.name)) return InputTemplateById(m.templateId);
  }
  return InputTemplateById(512);
}

SecondaryKind InputSourceKind(const DspContext& ctx) {
  return ctx.identity.Get().inputBoard[0] == kSelfDescribingBoard
             ? SecondaryKind::InputSourceSettings
             : SecondaryKind::InputSource;
}

InputRowIds InputRowControlIds(int input) { return kRowIds[static_cast<size_t>(input)]; }

InputSourceWindow::InputSourceWindow(ConsoleApp& app, SecondaryKind kind, const InputTemplate& t,
                                     QWidget* parent)
    : SecondaryWindow(app, kind, parent), template_(t) {
  setWindowTitle(app_.Text("音源设置", "Source setting"));
  group_ = new QButtonGroup(this);
  std::vector<QAbstractSlider*> sliders;
  for (int i = 0; i < kMusicInputs; ++i) {
    const InputRowIds ids = kRowIds[static_cast<size_t>(i)];
    Row& r = rows_[static_cast<size_t>(i)];
    const char* label = t.labels[static_cast<size_t>(i)];
    r.radio = Tagged(new QRadioButton(QString::fromUtf8(label ? label : kDefaultLabels[static_cast<size_t>(i)]), this), ids.radio);
    r.slider = Tagged(new QSlider(Qt::Horizontal, this), ids.slider);
    r.slider->setRange(0, 100);
    r.slider->setFocusPolicy(Qt::StrongFocus);
    r.percent = Tagged(new QLabel(this), ids.label);
    group_->addButton(r.radio, i);
    sliders.push_back(r.slider);
    connect(r.radio, &QRadioButton::clicked, this,
            [this, i] { SetParameter(app_.Context(), kSelectedInput, i); });
    connect(r.slider, &QSlider::valueChanged, this, [this, i](int position) {
      SetParameter(app_.Context(), ParamKey{4, static_cast<uint8_t>(kFirstGainIndex + i)}, position);
      Percent(i)->setText(QString::asprintf("%d%%", position));
    });
  }
  new WheelToFocusedSlider(this, std::move(sliders));
  LayOutTemplateRows(false);
  SetHeightDlu(t.heightDlu);
}

void InputSourceWindow::PlaceRow(int input, int topDlu, bool shown) {
  Row& r = rows_[static_cast<size_t>(input)];
  r.topDlu = topDlu;
  r.radio->setGeometry(DluRect(kRadioX, topDlu + 1, kRadioW, kRowHeightDlu - 2));
  r.slider->setGeometry(DluRect(kSliderX, topDlu, kSliderW, kRowHeightDlu));
  r.percent->setGeometry(DluRect(kPercentX, topDlu + 2, kPercentW, kRowHeightDlu - 4));
  for (QWidget* w : std::initializer_list<QWidget*>{r.radio, r.slider, r.percent}) w->setVisible(shown);
}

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

void InputSourceWindow::SetHeightDlu(int dlu) { setFixedSize(DluX(kWindowWidthDlu), DluY(dlu)); }

bool InputSourceWindow::RowShown(int input) const {
  return !rows_[static_cast<size_t>(input)].radio->isHidden();
}

void InputSourceWindow::Refresh() {
  DspContext& ctx = app_.Context();
  for (int i = 0; i < kMusicInputs; ++i) {
    const int v = std::clamp(
        static_cast<int>(ctx.model.ModelInt({4, static_cast<uint8_t>(kFirstGainIndex + i)})), 0, 100);
    const QSignalBlocker block(Slider(i));
    Slider(i)->setValue(v);
    Percent(i)->setText(QString::asprintf("%d%%", v));
  }
  const int selected = static_cast<int>(ctx.model.ModelInt(kSelectedInput));
  if (selected >= 0 && selected < kMusicInputs) {
    Radio(selected)->setChecked(true);
  } else if (QAbstractButton* b = group_->checkedButton()) {
    group_->setExclusive(false);
    b->setChecked(false);
    group_->setExclusive(true);
  }
  // The QM1.4 board with the current command set also has the optical input.
  const Identity id = ctx.identity.Get();
  if (!row5Added_ && !template_.labels[5] && SameName(id.modelName, "QM1.4") &&
      id.commandVersion == kRequiredCommandVersion) {
    row5Added_ = true;
    LayOutTemplateRows(true);
  }
}

CDialogMusicInput::CDialogMusicInput(ConsoleApp& app, QWidget* parent)
    : InputSourceWindow(app, SecondaryKind::InputSource,
                        InputTemplateForModel(app.Context().identity.Get().modelName), parent) {}

CDialogMusicInputSet::CDialogMusicInputSet(ConsoleApp& app, QWidget* parent)
    : InputSourceWindow(app, SecondaryKind::InputSourceSettings, InputTemplateById(542), parent) {}

void CDialogMusicInputSet::Refresh() {
  InputSourceWindow::Refresh();
  const std::array<uint8_t, 6> board = app_.Context().identity.Get().inputBoard;
  if (board[0] == kSelfDescribingBoard) ApplyBoardLayout(board);
}

void CDialogMusicInputSet::ApplyBoardLayout(const std::array<uint8_t, 6>& board) {
  const uint8_t a = board[1], b = board[2], c = board[3], d = board[4];
  int cursor = RowTopDlu(0);
  int lastBottom = cursor + kRowHeightDlu;
  for (int i = 1; i < kMusicInputs; ++i) {
    const bool present = i < 8 ? (a >> i) & 1 : (b >> (i - 8)) & 1;
    if (present) {
      cursor += kBoardRowPitchDlu;
      PlaceRow(i, cursor, true);
      lastBottom = cursor + kRowHeightDlu;
    } else {
      PlaceRow(i, RowTopDlu(i), false);
    }
  }
  auto label = [this](int input, const char* text) { Radio(input)->setText(QString::fromUtf8(text)); };
  for (int i = 0; i < kMusicInputs; ++i) label(i, kDefaultLabels[static_cast<size_t>(i)]);
  if (c != 0) {
    for (int i = 0; i < 8; ++i) {
      if ((c >> i) & 1) label(i, "Android");
    }
    // An Android input in front moves the HDMI numbering up by one.
    if (c & 1) {
      for (int i = 1; i <= 4; ++i) label(i, kDefaultLabels[static_cast<size_t>(i - 1)]);
    }
  }
  if (d != 0) {
    for (int i = 8; i < kMusicInputs; ++i) {
      if ((d >> (i - 8)) & 1) label(i, "Bluetooth");
    }
  }
  if (!((d >> 5) & 1)) label(11, "AUX");
  if ((c & 0xC0) != 0xC0) label(5, "SPDIF");
  SetHeightDlu(lastBottom + kBoardBottomMarginDlu);
}

namespace {
const SecondaryRegistration kInput(SecondaryKind::InputSource, [](ConsoleApp& app, QWidget* parent) {
  return new CDialogMusicInput(app, parent);
});
const SecondaryRegistration kInputSet(SecondaryKind::InputSourceSettings,
                                      [](ConsoleApp& app, QWidget* parent) {
                                        return new CDialogMusicInputSet(app, parent);
                                      });
}  // namespace

}  // namespace dsp::gui
