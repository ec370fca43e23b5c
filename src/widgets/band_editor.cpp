/*
 * Edits the bands of one EQ bank in two views held in a QStackedWidget: a table of all bands, and
 * an editor for a single band. Both views read the bands from the CEqPanel. Panel signals pick a
 * band, which shows the editor, and they also report band changes, clicks on empty space, copy and
 * paste, and import or fit requests. Table cells, type buttons, sliders and line edits change the
 * panel's band, send it through writer_, and then refresh both the row and the editor. filling_
 * marks the table changes the code itself makes, so that OnCellChanged ignores them.
 */
#include "widgets/band_editor.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/console_app.h"
#include "app/console_page.h"
#include "app/texts.h"
#include "eq/eq_banks.h"
#include "eq/filter_fit.h"
#include "protocol/context.h"
#include "widgets/eq_panel.h"
#include "widgets/filter_import_window.h"
#include "widgets/measurement_fit_window.h"
#include "widgets/pixel_font.h"
#include "widgets/value_text.h"

namespace dsp::gui {
namespace {

// Slider positions of the gain (tenths of a dB) and the Q (hundredths).
int Tenths(float v) {
  // lround rounds halves away from zero. Example: 2.34 dB gives 23, and -0.05 gives -1.
  return static_cast<int>(std::lround(v * 10));
}
int Hundredths(float v) {
  return static_cast<int>(std::lround(v * 100));
}

// Indexed by type code 0..5, where 0 is off; TypeName keeps the index in range.
constexpr const char* kTypeZh[] = {"关闭", "参量", "低通", "高通", "低架", "高架"};
constexpr const char* kTypeEn[] = {"OFF", "PEQ", "LP", "HP", "LS", "HS"};
// One width per column in table order: band number, type, gain, frequency and Q.
constexpr int kColumnWidths[BandEditor::kColumns] = {30, 55, 60, 68, 50};
constexpr int kTypeColumn = 1, kGainColumn = 2, kFrequencyColumn = 3, kQColumn = 4;

// The number a text starts with ("+3.0dB" reads 3.0); no number reads 0.
double LeadingNumber(const QString& text) {
  // Accepts an optional sign after leading space, then forms such as "12", "1." or ".5". Trailing
  // units are ignored. Example: " -3.5dB" reads -3.5.
  static const QRegularExpression re(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)"));
  const QRegularExpressionMatch m = re.match(text);
  return m.hasMatch() ? m.captured(0).trimmed().toDouble() : 0.0;
}

QString GainText(double g) {
  // The '+' flag always shows a sign with one decimal. Example: 3 gives "+3.0dB", and -0.04 gives
  // "-0.0dB".
  return QString::asprintf("%+-.1fdB", g);
}
QString QText(double q) {
  return QString::asprintf("%.2f", q);
}

}  // namespace

int BandEditor::FrequencyPosition(double hz) {
  // The position is kFrequencyStepsPerDecade * log10(f / 20). So 20 Hz is 0, 200 Hz is
  // kFrequencyStepsPerDecade, and 20 kHz is three times that.
  const double f = std::clamp(hz, 20.0, 20000.0);
  return static_cast<int>(std::lround(kFrequencyStepsPerDecade * std::log10(f / 20.0)));
}

int BandEditor::PositionFrequency(int position) {
  // Inverts FrequencyPosition, rounding to whole hertz. Example: a position equal to
  // kFrequencyStepsPerDecade gives 200.
  const double f = 20.0 * std::pow(10.0, static_cast<double>(position) / kFrequencyStepsPerDecade);
  return std::clamp(static_cast<int>(std::lround(f)), 20, 20000);
}

namespace {

// Whether a band of this type takes its Q from the band: the crossover sections have the Q their
// slope fixes (or none, first order).
bool UsesQ(int type) {
  // Bands outside this range show "fixed" for their Q through QFixed, and Apply and OnCellChanged
  // leave their Q alone.
  return type >= kEqPeaking && type <= kEqHighShelf;
}

bool GainType(int t) {
  return t == kEqPeaking || t == kEqLowShelf || t == kEqHighShelf;
}

// The type cell edits with a drop-down of the five types a user picks.
class TypeDelegate final : public QStyledItemDelegate {
 public:
  // Keeps a reference to the editor's language_, so the drop-down follows a later SetLanguage
  // without a new delegate.
  TypeDelegate(const int& language, QObject* parent)
      : QStyledItemDelegate(parent), language_(language) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    if (index.column() != kTypeColumn)
      return QStyledItemDelegate::createEditor(parent, option, index);
    auto* box = new QComboBox(parent);
    for (int t = 1; t <= 5; ++t) box->addItem(BandEditor::TypeName(t, language_));
    return box;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
      box->setCurrentText(index.data().toString());
      return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
      // Writing the name fires cellChanged, and OnCellChanged maps the name back to a type code.
      model->setData(index, box->currentText());
      return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
  }

 private:
  const int& language_;
};

}  // namespace

QString BandEditor::TypeName(int type, int language) {
  // Outside 0..5 the result is empty; UpdateRow never writes it and OnCellChanged never matches
  // it.
  if (type < 0 || type > 5) return {};
  return Pick(language, kTypeZh[type], kTypeEn[type]);
}

BandEditor::BandEditor(DspContext& ctx, CEqPanel& panel, QWidget* parent)
    : QWidget(parent), ctx_(ctx), panel_(panel) {
  // WriteBand sends every band through this writer, which is the model's SendBand on the shared
  // context.
  writer_ = [this](int band) { panel_.Model().SendBand(ctx_, band); };

  stack_ = new QStackedWidget(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(stack_);
  // Order matters: WirePanel connects list_ and Relabel fills groups_ and typeButtons_, which
  // these two calls create.
  MakeList();
  MakeEditor();
  stack_->setCurrentWidget(list_);
  WirePanel();
  Relabel();
}

void BandEditor::MakeList() {
  list_ = new QTableWidget(stack_);
  list_->setObjectName(QStringLiteral("bandList"));
  list_->setProperty(kControlIdProperty, 1139);
  list_->verticalHeader()->hide();
  // Rows as tall as their text needs: the microphone page shows ten or more at the smallest size.
  list_->verticalHeader()->setMinimumSectionSize(1);
  // Font height plus 6 px, so a 14 px font gives 20 px rows; FitRows may stretch them.
  rowHeight_ = list_->fontMetrics().height() + 6;
  list_->verticalHeader()->setDefaultSectionSize(rowHeight_);
  // The filter sees the table's resizes, so FitRows can share the new height among the rows.
  list_->installEventFilter(this);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::SelectedClicked);
  // The delegate gives a drop-down only in the type column; other columns edit as plain text.
  list_->setItemDelegate(new TypeDelegate(language_, list_));
  stack_->addWidget(list_);
}

// The band number, the type buttons and the three value groups.
void BandEditor::MakeEditor() {
  editor_ = new QWidget(stack_);
  editor_->setObjectName(QStringLiteral("bandEditor"));
  auto* column = new QVBoxLayout(editor_);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(4);
  auto* top = new QHBoxLayout;
  bandLabel_ = new QLabel(editor_);
  bandLabel_->setProperty(kControlIdProperty, kBandLabel);
  const QFont big = PixelSizedFont(QStringLiteral("Arial"), 24, QFont::Bold);
  bandLabel_->setFont(big);
  QPalette green = bandLabel_->palette();
  green.setColor(QPalette::WindowText, QColor(20, 200, 20));
  bandLabel_->setPalette(green);
  bandLabel_->setAlignment(Qt::AlignCenter);
  // Room for the widest band number, so the label never moves the type buttons.
  bandLabel_->setMinimumWidth(QFontMetrics(big).horizontalAdvance(QStringLiteral("88")) + 6);
  top->addWidget(bandLabel_);

  groups_[0] = new QGroupBox(editor_);
  groups_[0]->setProperty(kControlIdProperty, kTypeGroup);
  // Three buttons a row: all five names stay whole in both languages beside the band number.
  auto* typeLayout = new QGridLayout(groups_[0]);
  typeLayout->setContentsMargins(6, 2, 6, 2);
  typeLayout->setVerticalSpacing(2);
  typeGroup_ = new QButtonGroup(this);
  for (int t = 1; t <= 5; ++t) {
    auto* b = new QRadioButton(groups_[0]);
    b->setProperty(kControlIdProperty, kFirstTypeButton + t - 1);
    typeButtons_[t - 1] = b;
    typeGroup_->addButton(b, t);
    // Button ids equal the type codes 1..5, so idClicked hands over the type directly. The buttons
    // fill a 3+2 grid.
    typeLayout->addWidget(b, (t - 1) / 3, (t - 1) % 3);
  }
  top->addWidget(groups_[0], 1);
  column->addLayout(top);
  connect(typeGroup_, &QButtonGroup::idClicked, this, [this](int t) { OnTypeButton(t); });

  auto* sliderRow = new QHBoxLayout;
  sliderRow->setSpacing(4);
  for (int i = 0; i < 3; ++i) sliderRow->addWidget(MakeValueGroup(i), 1);
  // The gain and frequency ends never change. Q's top label is set per band in UpdateEditor,
  // because its maximum depends on the type.
  rangeLabels_[0][0]->setText(QStringLiteral("+15"));
  rangeLabels_[0][1]->setText(QStringLiteral("-15"));
  rangeLabels_[1][0]->setText(QStringLiteral("20k"));
  rangeLabels_[1][1]->setText(QStringLiteral("20"));
  rangeLabels_[2][1]->setText(QText(0.10));
  column->addLayout(sliderRow, 1);
  stack_->addWidget(editor_);
}

// Value group i (gain, frequency, Q): a vertical slider with its range ends, and an edit below.
QGroupBox* BandEditor::MakeValueGroup(int i) {
  // Gain in tenths of a dB and Q in hundredths, each step one unit; the frequency slider runs on
  // a logarithmic scale (kFrequencyStepsPerDecade steps a decade), the way the panel draws it,
  // so the low octaves get as much travel as the high ones.
  const int groupIds[3] = {kGainGroup, kFrequencyGroup, kQGroup};
  const int sliderIds[3] = {1209, 1210, 1211};
  const int editIds[3] = {1212, 1213, 1214};
  // Gain in tenths of a dB, Q in hundredths.
  const int ranges[3][2] = {
      {Tenths(EqBankModel::kMinGain), Tenths(EqBankModel::kMaxGain)},
      {0, FrequencyPosition(20000)},
      {Hundredths(EqBankModel::kMinQ), Hundredths(EqBankModel::kMaxPeakingQ)}};
  // Page steps are 1 dB, a tenth of a decade and 0.10 of Q. Ticks fall every 3 dB, every decade
  // and every whole Q.
  const int pages[3] = {10, kFrequencyStepsPerDecade / 10, 10};
  const int ticks[3] = {30, kFrequencyStepsPerDecade, 100};
  groups_[1 + i] = new QGroupBox(editor_);
  groups_[1 + i]->setProperty(kControlIdProperty, groupIds[i]);
  auto* g = new QGridLayout(groups_[1 + i]);
  g->setContentsMargins(4, 2, 4, 4);
  g->setHorizontalSpacing(2);
  g->setVerticalSpacing(2);
  sliders_[i] = new QSlider(Qt::Vertical, groups_[1 + i]);
  sliders_[i]->setProperty(kControlIdProperty, sliderIds[i]);
  sliders_[i]->setRange(ranges[i][0], ranges[i][1]);
  sliders_[i]->setSingleStep(1);
  sliders_[i]->setPageStep(pages[i]);
  sliders_[i]->setTickPosition(QSlider::TicksLeft);
  sliders_[i]->setTickInterval(ticks[i]);
  sliders_[i]->setMinimumHeight(kSliderMinimumHeight);
  for (int end = 0; end < 2; ++end) {
    rangeLabels_[i][end] = new QLabel(groups_[1 + i]);
    rangeLabels_[i][end]->setObjectName(end == 0 ? QStringLiteral("rangeTop")
                                                 : QStringLiteral("rangeBottom"));
    QFont small = rangeLabels_[i][end]->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    rangeLabels_[i][end]->setFont(small);
  }
  edits_[i] = new QLineEdit(groups_[1 + i]);
  edits_[i]->setProperty(kControlIdProperty, editIds[i]);
  edits_[i]->setMinimumWidth(
      QFontMetrics(edits_[i]->font()).horizontalAdvance(QStringLiteral("+15.0dB")) + 10);
  g->addWidget(sliders_[i], 0, 0, 3, 1, Qt::AlignHCenter);
  g->addWidget(rangeLabels_[i][0], 0, 1, Qt::AlignLeft | Qt::AlignTop);
  g->addWidget(rangeLabels_[i][1], 2, 1, Qt::AlignLeft | Qt::AlignBottom);
  g->setRowStretch(1, 1);
  g->addWidget(edits_[i], 3, 0, 1, 2);
  // Every slider move rewrites its edit and calls Apply, which sends the band. UpdateEditor blocks
  // these signals so that its own updates send nothing.
  connect(sliders_[i], &QSlider::valueChanged, this, [this, i](int p) { OnSlider(i, p); });
  // Return in any of the three edits applies all three values together.
  connect(edits_[i], &QLineEdit::returnPressed, this, &BandEditor::Apply);
  return groups_[1 + i];
}

void BandEditor::WirePanel() {
  connect(&panel_, &CEqPanel::BandChanged, this, &BandEditor::OnBandChanged);
  connect(&panel_, &CEqPanel::EmptyClick, this, &BandEditor::OnEmptyClick);
  connect(&panel_, &CEqPanel::CopyPaste, this, &BandEditor::OnCopyPaste);
  connect(&panel_, &CEqPanel::BandPicked, this, &BandEditor::OnBandPicked);
  connect(&panel_, &CEqPanel::ImportFilters, this, &BandEditor::OnImportFilters);
  connect(&panel_, &CEqPanel::FitMeasurement, this, &BandEditor::OnFitMeasurement);
  connect(list_, &QTableWidget::cellChanged, this, &BandEditor::OnCellChanged);
}

bool BandEditor::EditorShown() const {
  return stack_->currentWidget() == editor_;
}

void BandEditor::SetLanguage(int language) {
  language_ = language;
  panel_.SetLanguage(language);
  Relabel();
  // The list is rebuilt so that the headers and type names take the new language.
  BuildList(rows_);
}

void BandEditor::Relabel() {
  static const char* const kGroupZh[] = {"类型", "增益", "频率", "Q值"};
  static const char* const kGroupEn[] = {"EQ Type", "Gain", "F", "Q"};
  for (int i = 0; i < 4; ++i) groups_[i]->setTitle(Pick(language_, kGroupZh[i], kGroupEn[i]));
  for (int t = 1; t <= 5; ++t) typeButtons_[t - 1]->setText(TypeName(t, language_));
}

void BandEditor::SetListColors(const QColor& text, const QColor& background) {
  rowText_ = text;
  rowBackground_ = background;
  QPalette pal = list_->palette();
  pal.setColor(QPalette::Base, background);
  pal.setColor(QPalette::Text, text);
  list_->setPalette(pal);
  filling_ = true;  // a colour change reports a changed cell too; it is no user edit
  for (int r = 0; r < list_->rowCount(); ++r)
    for (int c = 0; c < kColumns; ++c)
      if (QTableWidgetItem* it = list_->item(r, c)) {
        it->setForeground(text);
        it->setBackground(background);
      }
  filling_ = false;
}

void BandEditor::BuildList(int rows) {
  filling_ = true;
  rows_ = std::max(0, rows);
  // clear() drops items and headers, so both are made again below while filling_ stops setItem
  // from counting as an edit.
  list_->clear();
  list_->setColumnCount(kColumns);
  list_->setRowCount(rows_);
  static const char* const kHeadZh[] = {"", "类型", "增益", "频率", "Q值"};
  static const char* const kHeadEn[] = {"", "Type", "Gain", "Freq", "Q"};
  QStringList headers;
  for (int c = 0; c < kColumns; ++c) headers << Pick(language_, kHeadZh[c], kHeadEn[c]);
  list_->setHorizontalHeaderLabels(headers);
  for (int c = 0; c < kColumns; ++c) list_->setColumnWidth(c, kColumnWidths[c]);
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < kColumns; ++c) {
      auto* it = new QTableWidgetItem;
      it->setTextAlignment(Qt::AlignCenter);
      it->setForeground(rowText_);
      it->setBackground(rowBackground_);
      // The band-number column cannot be edited.
      if (c == 0) it->setFlags(it->flags() & ~Qt::ItemIsEditable);
      list_->setItem(r, c, it);
    }
  filling_ = false;
  // Runs after filling_ is reset; UpdateRow sets and clears the flag itself.
  for (int r = 0; r < rows_; ++r) UpdateRow(r);
  FitRows();
}

void BandEditor::FitRows() {
  QHeaderView* header = list_->horizontalHeader();
  const int headerHeight = header->sizeHint().height();
  const int room = list_->height() - 2 * list_->frameWidth() - headerHeight;
  int row = rowHeight_, spare = 0;
  // Rows shrink only when they do not all fit. Example: room 205, rowHeight_ 20 and 12 rows give
  // whole 10, row 20 and spare 5, which the header absorbs so the rows end flush.
  if (rows_ > 0 && room > 0 && rows_ * rowHeight_ > room) {
    const int whole = std::max(1, room / rowHeight_);
    row = room / whole;
    spare = room - whole * row;  // fewer pixels than rows: the header takes them
  }
  list_->verticalHeader()->setDefaultSectionSize(row);
  header->setMinimumHeight(headerHeight + spare);
  // updateGeometries is a protected slot, so it is called through the meta-object to lay the view
  // out with the new header height at once.
  QMetaObject::invokeMethod(list_, "updateGeometries", Qt::DirectConnection);
}

bool BandEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && event->type() == QEvent::Resize) FitRows();
  return QWidget::eventFilter(watched, event);
}

int BandEditor::DisplayedType(int band) const {
  const EqBand& b = panel_.Band(band);
  // For a band of kCrossoverSections sections the model classifies the family, and a kind in the
  // crossover range is shown in place of the stored type.
  if (b.sectionCount == kCrossoverSections) {
    int kind = 0;
    panel_.Model().ClassifyBand(band, kind);
    if (kind >= kCrossoverKindFlat && kind <= kCrossoverKindHighShelf) return kind;
  }
  return b.type;
}

void BandEditor::LoadBank(int bank) {
  // The pick is cleared before the bank is set up and reloaded, and BandsChanged then redraws the
  // panel before the rows are refreshed.
  panel_.Select(-1);
  panel_.setFocus();
  panel_.SetupBank(bank);
  panel_.Model().LoadFromFilterMemory(ctx_);
  panel_.BandsChanged();
  for (int r = 0; r < rows_; ++r) UpdateRow(r);
  if (bypassKey_) panel_.SetBypass(ctx_.model.ModelInt(*bypassKey_) != 0);
}

void BandEditor::Deselect() {
  selected_ = -1;
  stack_->setCurrentWidget(list_);
}

void BandEditor::WriteBand(int band) {
  if (writer_) writer_(band);
}

void BandEditor::UpdateRow(int band) {
  // rows_ and the panel's band count can differ; only a band that has both a row and a panel entry
  // is written.
  if (band < 0 || band >= rows_ || band >= panel_.BandCount()) return;
  const EqBand& b = panel_.Band(band);
  filling_ = true;
  list_->item(band, 0)->setText(QString::number(band + 1));
  const int shown = DisplayedType(band);
  // A shown type above 5 leaves the type cell's previous text.
  if (shown <= 5) list_->item(band, kTypeColumn)->setText(TypeName(shown, language_));
  list_->item(band, kGainColumn)->setText(GainText(b.gain));
  list_->item(band, kFrequencyColumn)->setText(HzText(b.frequency));
  QTableWidgetItem* q = list_->item(band, kQColumn);
  q->setText(QFixed(band) ? Pick(language_, "固定", "fixed") : QText(b.q));
  q->setFlags(QFixed(band) ? q->flags() & ~Qt::ItemIsEditable : q->flags() | Qt::ItemIsEditable);
  filling_ = false;
}

void BandEditor::UpdateEditor(int band) {
  if (band < 0 || band >= panel_.BandCount()) return;
  const EqBand& b = panel_.Band(band);
  const int shown = DisplayedType(band);
  // Without these blockers, each setValue would run OnSlider, which applies and sends the band
  // again.
  const QSignalBlocker g(sliders_[0]), f(sliders_[1]), q(sliders_[2]);
  edits_[0]->setText(GainText(b.gain));
  sliders_[0]->setValue(std::clamp(Tenths(b.gain), sliders_[0]->minimum(), sliders_[0]->maximum()));
  edits_[1]->setText(HzText(b.frequency));
  sliders_[1]->setValue(FrequencyPosition(b.frequency));
  // The Q range is set before the value, so the value is clamped to the range of this band's type
  // and not of the band shown before.
  sliders_[2]->setRange(
      Hundredths(EqBankModel::kMinQ),
      Hundredths(shown == kEqPeaking ? EqBankModel::kMaxPeakingQ : EqBankModel::kMaxOtherQ));
  rangeLabels_[2][0]->setText(QText(sliders_[2]->maximum() / 100.0));
  const bool fixed = QFixed(band);
  edits_[2]->setText(fixed ? Pick(language_, "固定", "fixed") : QText(b.q));
  sliders_[2]->setValue(static_cast<int>(std::lround(b.q * 100)));
  sliders_[2]->setEnabled(!fixed);
  edits_[2]->setEnabled(!fixed);
  // An exclusive group will not uncheck every button, so exclusivity is lifted while the states
  // are set; a shown type outside 1..5 leaves none checked.
  typeGroup_->setExclusive(false);
  for (int t = 1; t <= 5; ++t) typeButtons_[t - 1]->setChecked(t == shown);
  typeGroup_->setExclusive(true);
  sliders_[0]->setEnabled(GainType(shown));
  edits_[0]->setEnabled(GainType(shown));
}

void BandEditor::Apply() {
  const int band = selected_;
  if (band < 0) return;
  // All three edits are read, not just the one that changed.
  panel_.SetBandGain(band, static_cast<float>(LeadingNumber(edits_[0]->text())));
  // Text with no number reads 0 and becomes 20 Hz.
  const double f = std::clamp(LeadingNumber(edits_[1]->text()), 20.0, 20000.0);
  panel_.SetBandFrequency(band, static_cast<float>(f));
  // A fixed Q edit shows a word that would read 0, so it is skipped.
  if (!QFixed(band)) panel_.SetBandQ(band, static_cast<float>(LeadingNumber(edits_[2]->text())));
  WriteBand(band);
  UpdateRow(band);
  // Rewrites the edits in their standard form. Example: a typed "3" becomes "+3.0dB".
  UpdateEditor(band);
}

bool BandEditor::QFixed(int band) const {
  return band >= 0 && band < panel_.BandCount() && !UsesQ(panel_.Band(band).type);
}

void BandEditor::OnSlider(int which, int p) {
  // Example: gain position 25 shows "+2.5dB"; Apply then reads it back.
  if (which == 0) edits_[0]->setText(GainText(p / 10.0));
  if (which == 1) edits_[1]->setText(HzText(PositionFrequency(p)));
  if (which == 2) edits_[2]->setText(QText(p / 100.0));
  Apply();
}

// Types 1..5 as the panel's type menu sets them: a crossover band takes the whole family.
void BandEditor::SetType(int band, int type) {
  if (type >= kEqPeaking && type <= kEqHighShelf)
    panel_.SetCrossoverType(band, type);
  else
    panel_.SetBandType(band, type);
}

void BandEditor::OnTypeButton(int type) {
  // A type click with no band picked does nothing.
  if (selected_ < 0) return;
  const int band = selected_;
  SetType(band, type);
  WriteBand(band);
  UpdateRow(band);
  UpdateEditor(band);
  emit TypeApplied(band);
}

void BandEditor::OnCellChanged(int row, int column) {
  // Changes made by the code itself, and rows beyond the panel's bands, are ignored.
  if (filling_ || row < 0 || row >= rows_ || row >= panel_.BandCount()) return;
  if (column == kTypeColumn) {
    const QString text = list_->item(row, column)->text();
    int type = -1;
    // The cell text is matched against the names in the current language; text that matches no
    // name restores the row.
    for (int t = 0; t <= 5; ++t)
      if (text == TypeName(t, language_)) type = t;
    if (type < 0) {
      UpdateRow(row);
      return;
    }
    panel_.Select(row);
    panel_.setFocus();
    SetType(row, type);
  } else if (column >= kGainColumn) {
    panel_.SetBandGain(row,
                       static_cast<float>(LeadingNumber(list_->item(row, kGainColumn)->text())));
    const double f = LeadingNumber(list_->item(row, kFrequencyColumn)->text());
    // A frequency with no number reads 0 and leaves the band's frequency as it was, whereas Apply
    // turns it into 20 Hz.
    if (f != 0) panel_.SetBandFrequency(row, static_cast<float>(std::clamp(f, 20.0, 20000.0)));
    if (!QFixed(row))
      panel_.SetBandQ(row, static_cast<float>(LeadingNumber(list_->item(row, kQColumn)->text())));
  } else {
    return;
  }
  WriteBand(row);
  UpdateRow(row);
  UpdateEditor(row);
  if (column == kTypeColumn) emit TypeApplied(row);
}

void BandEditor::OnBandChanged(int band) {
  WriteBand(band);
  UpdateRow(band);
  UpdateEditor(band);
}

void BandEditor::OnEmptyClick() {
  if (selected_ != -1) Deselect();
}

void BandEditor::OnCopyPaste(int paste, int bank) {
  if (paste == 0) {
    // paste 0 records this bank as the copy source. A paste with no source recorded (-1) copies
    // nothing, but the bank is still reloaded.
    SetEqCopySlot(ctx_, bank);
  } else if (EqCopySlot(ctx_) != -1) {
    CopyEqBank(ctx_, EqCopySlot(ctx_), bank);
  }
  const int keep = panel_.Selected();
  LoadBank(panel_.BankCode());
  // A paste reloads the bank without changing what is picked.
  if (keep >= 0) panel_.Select(keep);
}

FilterImportWindow* BandEditor::ImportWindow() const {
  return importWindow_.data();
}

UserDialogs* BandEditor::Dialogs() const {
  // An explicitly set dialogs_ wins. Otherwise the nearest ConsolePage ancestor supplies its
  // dialogs, and with neither the result is null, so import and fit do nothing.
  UserDialogs* dialogs = dialogs_;
  // On a page the console's own dialogs serve, unless a test gave others.
  for (QWidget* w = parentWidget(); w && !dialogs; w = w->parentWidget())
    if (auto* page = qobject_cast<ConsolePage*>(w)) dialogs = &page->Dialogs();
  return dialogs;
}

void BandEditor::OnImportFilters(int bank) {
  UserDialogs* dialogs = Dialogs();
  // While an import or fit window is open, a new request of either kind is ignored.
  if (!dialogs || importWindow_ || fitWindow_) return;
  importWindow_ = StartFilterImport(*dialogs, this, bank, language_,
                                    [this](const FitResult& fit) { ApplyImport(fit); });
}

MeasurementFitWindow* BandEditor::FitWindow() const {
  return fitWindow_.data();
}

void BandEditor::OnFitMeasurement(int bank) {
  UserDialogs* dialogs = Dialogs();
  if (!dialogs || importWindow_ || fitWindow_) return;
  fitWindow_ = StartMeasurementFit(*dialogs, this, panel_, bank, language_,
                                   [this](const ResponseFitResult& fit) { ApplyFit(fit); });
}

void BandEditor::ApplyImport(const FitResult& fit) {
  ApplyBands(fit.bank, fit.bands);
}

void BandEditor::ApplyFit(const ResponseFitResult& fit) {
  ApplyBands(fit.bank, fit.bands);
}

void BandEditor::ApplyBands(int bank, const std::vector<FittedBand>& bands) {
  // The page may have moved to another bank while the window was open.
  if (bank != panel_.BankCode()) return;
  Deselect();
  panel_.Select(-1);
  // Fitted bands beyond the panel's count are dropped, and panel bands beyond the fit keep their
  // values.
  const int count = std::min(static_cast<int>(bands.size()), panel_.BandCount());
  for (int n = 0; n < count; ++n) {
    const FittedBand& f = bands[static_cast<size_t>(n)];
    // The band is changed directly rather than through the panel's setters, so each curve is
    // recomputed here and BandsChanged follows the loop.
    EqBand& b = panel_.Model().MutableBand(n);
    b.type = f.type;
    b.frequency = static_cast<float>(f.frequency);
    b.gain = f.gain;
    b.q = f.q;
    panel_.ComputeBandCurve(n);
  }
  panel_.BandsChanged();
  {
    // The whole change is one step for undo.
    const EditGesture gesture(ctx_.history);
    // The gesture lasts while every band is written, so all the writes undo as one step.
    for (int n = 0; n < count; ++n) WriteBand(n);
  }
  for (int r = 0; r < rows_; ++r) UpdateRow(r);
}

void BandEditor::OnBandPicked(int band) {
  // Picking a band switches the view to the editor and fills it from that band.
  selected_ = band;
  bandLabel_->setText(QString::number(band + 1));
  stack_->setCurrentWidget(editor_);
  UpdateEditor(band);
}

}  // namespace dsp::gui
