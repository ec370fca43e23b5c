#include "app/compare_window.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/console_app.h"
#include "app/main_window.h"
#include "app/user_dialogs.h"
#include "eq/eq_banks.h"
#include "protocol/context.h"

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
  Relabel();
}

bool CompareWindow::ChooseFile() {
  const QString path = app_.Dialogs().OpenFile(this, kModeFilter);
  return !path.isEmpty() && Load(path);
}

bool CompareWindow::Load(const QString& path) {
  DeviceImage image{};
  const ModeFileResult r = ReadModeImage(app_.Context(), path.toStdString(), image);
  if (!r.Ok()) {
    app_.Dialogs().Message(this, QStringLiteral("Info"),
                           app_.Text("无法读取该模式文件!", "This mode file cannot be read!"),
                           BoxIcon::Information);
    return false;
  }
  path_ = path;
  file_ = image;
  Refresh();
  return true;
}

QString CompareWindow::PageText(const SettingDifference& d) const {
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
  return {};
}

void CompareWindow::Refresh() {
  differences_ = CompareWithImage(app_.Context(), file_);
  table_->setRowCount(static_cast<int>(differences_.size()));
  const QString take = app_.Text("采用文件的值", "Take the file's value");
  for (int row = 0; row < static_cast<int>(differences_.size()); ++row) {
    const SettingDifference& d = differences_[static_cast<size_t>(row)];
    QString name = QString::fromStdString(d.name);
    if (d.kind == SettingDifference::Kind::Band) {
      const EqBankInfo& info = BankInfo(d.bank);
      name =
          app_.Text("%1 频段%2", "%1 band %2")
              .arg(app_.Text(std::string(info.titleZh).c_str(), std::string(info.titleEn).c_str()))
              .arg(d.band + 1);
    }
    const QString cells[] = {PageText(d), name, QString::fromStdString(d.current),
                             QString::fromStdString(d.file)};
    for (int c = 0; c < kTakeColumn; ++c) table_->setItem(row, c, new QTableWidgetItem(cells[c]));
    auto* button = new QPushButton(take, table_);
    connect(button, &QPushButton::clicked, this, [this, row] { TakeRow(row); });
    table_->setCellWidget(row, kTakeColumn, button);
  }
  takeAll_->setEnabled(!differences_.empty());
  fileLabel_->setText(differences_.empty()
                          ? app_.Text("%1：与当前设置相同", "%1: the same as the current setting")
                                .arg(QFileInfo(path_).fileName())
                          : app_.Text("%1：%2 处不同", "%1: %2 differences")
                                .arg(QFileInfo(path_).fileName())
                                .arg(differences_.size()));
}

void CompareWindow::Take(std::span<const SettingDifference> rows) {
  TakeFileValues(app_.Context(), file_, rows);
  window_.RefreshAll();
  Refresh();
}

void CompareWindow::TakeRow(int row) {
  if (row < 0 || row >= static_cast<int>(differences_.size())) return;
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
  if (!path_.isEmpty()) Refresh();
}

}  // namespace dsp::gui
