/*
 * Lists where a preset file's device image differs from the console's current setting and copies
 * chosen values from the file into the console. Load reads the file into file_, then Refresh asks
 * CompareWithImage for the differences and builds one table row per difference, turning band
 * records, parameters, dynamics records and room memory into readable text, each row with its own
 * take button. Take hands the chosen differences to TakeFileValues, refreshes the main window and
 * lists again, so differences_ and the row indices bound into the buttons are rebuilt after every
 * take. Relabel sets every text in the current language and relists only once a file is loaded.
 */
#include "app/compare_window.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

#include "app/console_app.h"
#include "app/main_window.h"
#include "app/mode_file_notice.h"
#include "app/texts.h"
#include "app/user_dialogs.h"
#include "dynamics/compressor.h"
#include "eq/eq_banks.h"
#include "protocol/context.h"
#include "protocol/filter_memory.h"
#include "protocol/param_keys.h"
#include "protocol/param_meta.h"

namespace dsp::gui {

CompareWindow::CompareWindow(MainWindow& window, ConsoleApp& app)
    : QDialog(&window), window_(window), app_(app) {
  PaintDialogBackground(this);
  auto* layout = new QVBoxLayout(this);
  fileLabel_ = new QLabel(this);
  layout->addWidget(fileLabel_);
  table_ = new QTableWidget(0, kColumns, this);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(false);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  layout->addWidget(table_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  takeAll_ = new QPushButton(this);
  connect(takeAll_, &QPushButton::clicked, this, &CompareWindow::TakeAll);
  buttons->addWidget(takeAll_);
  layout->addLayout(buttons);
  resize(760, 480);
  // No file is loaded yet, so path_ is empty and Relabel only sets the texts without building any
  // row.
  Relabel();
}

bool CompareWindow::ChooseFile() {
  const QString path = app_.Dialogs().OpenFile(this, ModeFilter(app_.Language()));
  // An empty path means the open dialog was cancelled; Load is not called and false comes back.
  return !path.isEmpty() && Load(path);
}

bool CompareWindow::Load(const QString& path) {
  // The file is read into a local image, so a refused file leaves the previously loaded path_ and
  // file_ untouched.
  DeviceImage image{};
  const ModeFileResult r = ReadModeImage(app_.Context(), path.toStdString(), image);
  if (!r.Ok()) {
    // The same box as the load command, and always with the file named.
    BoxText box = ReadRefusal(app_.Language(), r, path);
    // For a wrong version the path and the file's version number are added on a new line below the
    // refusal text.
    if (r.status == ModeFileStatus::WrongVersion)
      box.text += QStringLiteral("\n%1 (%2%3)")
                      .arg(path, app_.Text("文件版本 ", "file version "))
                      .arg(r.version);
    app_.Dialogs().Message(this, box.caption, box.text, BoxIcon::Information);
    return false;
  }
  path_ = path;
  file_ = image;
  Refresh();
  return true;
}

QString CompareWindow::RoomItemText(const SettingDifference& d) const {
  if (d.offset == kMaxBassLevelOffset) return app_.Text("话筒低频增强", "mic max bass");
  if (d.offset == kLocateOffset) return app_.Text("声场定位 选择", "location choice");
  if (d.offset == kRoomSettingsOffset) return app_.Text("房间与音箱位置", "room and speakers");
  // The room levels take 32 bytes, 4 per output: offset kRoomLevelsOffset + 9 gives 9 / 4 + 1 =
  // output 3. Any other offset falls back to the general surround text.
  if (d.offset >= kRoomLevelsOffset && d.offset < kRoomLevelsOffset + 32)
    return app_.Text("输出%1 声场电平", "output %1 room level")
        .arg((d.offset - kRoomLevelsOffset) / 4 + 1);
  return app_.Text("环绕", "surround room");
}

QString CompareWindow::PageText(const SettingDifference& d) const {
  // A parameter's channel is its group minus 4 and a band's is its bank counted from
  // kFirstChannelBank plus 1, so kFirstChannelBank reads CH1; only the Output page shows the
  // number.
  int channel = 0;  // outputs: CH1..CH8
  if (d.kind == SettingDifference::Kind::Parameter) channel = d.key.group - 4;
  if (d.kind == SettingDifference::Kind::Band) channel = d.bank - kFirstChannelBank + 1;
  switch (d.area) {
    case SettingArea::Microphone:
      return app_.Text("话筒", "Microphone");
    case SettingArea::Echo:
      return app_.Text("回声", "Echo");
    case SettingArea::Reverb:
      return app_.Text("混响", "Reverb");
    case SettingArea::Music:
      return app_.Text("音乐", "Music");
    case SettingArea::Output:
      return app_.Text("输出 通道%1", "Output CH%1").arg(channel);
    case SettingArea::Record:
      return app_.Text("录音", "Record");
    case SettingArea::Features:
      return app_.Text("特效", "Features");
    case SettingArea::Room:
      return app_.Text("环绕", "Surround room");
  }
  // Reached only for an area value outside the enum; the page text is then empty.
  return {};
}

namespace {

QString TypeText(int language, int type) {
  static constexpr const char* kZh[] = {"关闭", "参量", "低通", "高通", "低架", "高架"};
  static constexpr const char* kEn[] = {"off",       "peaking",   "low-pass",
                                        "high-pass", "low shelf", "high shelf"};
  // Type codes 0 to 5 have names; any other code reads as a crossover section.
  if (type >= 0 && type <= 5) return Pick(language, kZh[type], kEn[type]);
  return Pick(language, "分频段", "crossover section");
}

// "Band 3: 61 Hz, +5.7 dB, Q 1.41, peaking".
QString BandRowText(int language, int band, const uint8_t* record) {
  // The console's and the file's records go through the same load and decode, so both columns show
  // the same format.
  const DecodedBand b = DecodeBandRecord(LoadBandRecord(record));
  return Pick(language, "频段%1: %2 Hz, %3 dB, Q %4, %5", "Band %1: %2 Hz, %3 dB, Q %4, %5")
      .arg(band + 1)
      .arg(b.frequency)
      .arg(QString::asprintf("%+.1f", static_cast<double>(b.gain)))
      .arg(QString::asprintf("%.2f", static_cast<double>(b.q)))
      .arg(TypeText(language, b.type));
}

// A parameter's model value with its unit; records written whole show their values as listed.
QString ParameterValueText(const ParamRow& row, const std::string& modelText) {
  // Records that are not Writable show the model text exactly; a writable value that parses as a
  // number gets ValueText's unit, and one that does not parse is shown as it stands.
  if (!Writable(row)) return QString::fromStdString(modelText);
  bool ok = false;
  const double v = QString::fromStdString(modelText).toDouble(&ok);
  return ok ? QString::fromStdString(ValueText(row, v)) : QString::fromStdString(modelText);
}

bool IsDynamicsRecord(ParamKey k) {
  // The record compressor, the auto level and every output's compressor are shown as their four
  // compressor values instead of the parameter text.
  if (k == key::kRecord.comp || k == key::kAutoLevel) return true;
  for (int j = 0; j < key::kOutputs; ++j)
    if (k == key::Output(j).comp) return true;
  return false;
}

// "-12.5dB, 4.0:1, 2.5ms, 250.5ms", as the compressor controls show the values.
QString DynamicsText(const DynamicsValues& v) {
  // The order here must match CompressorSetting, since each index n is cast to the setting it
  // names.
  const float values[kCompressorSettings] = {v.thresholdDb, v.ratio, v.attackMs, v.releaseMs};
  QStringList parts;
  for (int n = 0; n < kCompressorSettings; ++n)
    parts << QString::fromStdString(
        DynamicsValueText(static_cast<CompressorSetting>(n), values[n]));
  return parts.join(QStringLiteral(", "));
}

}  // namespace

void CompareWindow::Refresh() {
  // The differences are worked out again from the current context each time, so edits, undos and
  // takes since the last listing show up.
  differences_ = CompareWithImage(app_.Context(), file_);
  table_->setRowCount(static_cast<int>(differences_.size()));
  const QString take = app_.Text("采用文件的值", "Take the file's value");
  // The file's model is built at most once per Refresh and only when a dynamics record differs,
  // since ImageToModel derives the values of the whole image.
  std::unique_ptr<ParameterModel> fileModel;  // the file's derived values, made when needed
  for (int row = 0; row < static_cast<int>(differences_.size()); ++row) {
    const SettingDifference& d = differences_[static_cast<size_t>(row)];
    const int lang = app_.Language();
    QString name = QString::fromStdString(d.name);
    QString current = QString::fromStdString(d.current), theirs = QString::fromStdString(d.file);
    if (d.kind == SettingDifference::Kind::Band) {
      const EqBankInfo& info = BankInfo(d.bank);
      name = app_.Text(std::string(info.titleZh).c_str(), std::string(info.titleEn).c_str());
      const uint16_t at = BandRecordOffset(d.bank, d.band);
      const FilterMemory filter = app_.Context().model.Filter();
      // Both sides decode the record at the same offset, one in the console's filter memory and
      // one in the file image.
      current = BandRowText(lang, d.band, &filter[at]);
      theirs = BandRowText(lang, d.band, &file_[at]);
    } else if (d.kind == SettingDifference::Kind::Parameter) {
      if (const ParamRow* row = FindParam(d.key)) {
        name = QString::fromStdString(DisplayName(*row, lang));
        current = ParameterValueText(*row, d.current);
        theirs = ParameterValueText(*row, d.file);
      }
      // For dynamics records the compressor text replaces the parameter value text set just above,
      // in both columns.
      if (IsDynamicsRecord(d.key)) {
        if (!fileModel) {
          fileModel = std::make_unique<ParameterModel>();
          fileModel->SetImage(file_);
          fileModel->ImageToModel();
        }
        current = DynamicsText(app_.Context().model.Dynamics(d.key));
        theirs = DynamicsText(fileModel->Dynamics(d.key));
      }
    } else {
      name = RoomItemText(d);
    }
    const QString cells[] = {PageText(d), name, current, theirs};
    // The first four columns get text items; the take column holds a button instead.
    for (int c = 0; c < kTakeColumn; ++c) table_->setItem(row, c, new QTableWidgetItem(cells[c]));
    auto* button = new QPushButton(take, table_);
    // The button keeps only its row index; every take ends in Refresh, which rebuilds all rows and
    // buttons, so the index stays in step with differences_.
    connect(button, &QPushButton::clicked, this, [this, row] { TakeRow(row); });
    table_->setCellWidget(row, kTakeColumn, button);
  }
  // With no differences the take-all button is disabled and the label says the file matches the
  // setting.
  takeAll_->setEnabled(!differences_.empty());
  fileLabel_->setText(differences_.empty()
                          ? app_.Text("%1：与当前设置相同", "%1: the same as the current setting")
                                .arg(QFileInfo(path_).fileName())
                          : app_.Text("%1：%2 处不同", "%1: %2 differences")
                                .arg(QFileInfo(path_).fileName())
                                .arg(differences_.size()));
}

void CompareWindow::Take(std::span<const SettingDifference> rows) {
  // The file's values go into the console's context, the main window's pages show them, and the
  // relisting drops the rows that now match.
  TakeFileValues(app_.Context(), file_, rows);
  window_.RefreshAll();
  Refresh();
}

void CompareWindow::TakeRow(int row) {
  // An index outside the current list is ignored.
  if (row < 0 || row >= static_cast<int>(differences_.size())) return;
  // A span of exactly the one difference for this row.
  Take(std::span(differences_).subspan(static_cast<size_t>(row), 1));
}

void CompareWindow::TakeAll() {
  Take(differences_);
}

void CompareWindow::Relabel() {
  setWindowTitle(app_.Text("与文件比较", "Compare with file"));
  table_->setHorizontalHeaderLabels({app_.Text("页面", "Page"), app_.Text("名称", "Name"),
                                     app_.Text("当前值", "Console"), app_.Text("文件值", "File"),
                                     QString()});
  takeAll_->setText(app_.Text("全部采用文件的值", "Take the file's value for all rows"));
  // Relists so the row texts follow the new language; without a loaded file there is nothing to
  // list.
  if (!path_.isEmpty()) Refresh();
}

}  // namespace dsp::gui
