/*
 * Lists the rooms of a venue file in a non-modal window and runs the dspctl command-line program
 * as a child process to query, back up, send to or compare those rooms. OpenVenue loads the rooms
 * into the table and starts a status job. Start builds dspctl's arguments and launches one
 * QProcess. Each JSON line it prints goes through OnLine into the room's cells. OnFinished drains
 * what is left, fills the summary and re-enables the buttons. Start does nothing while Running()
 * holds, and the refresh timer skips its tick while Running() holds.
 */
#include "venue/ui/venue_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "app/console_app.h"
#include "app/console_backend.h"
#include "app/console_ribbon.h"
#include "app/main_window.h"
#include "app/user_dialogs.h"

namespace dsp::gui {

namespace {
// Initial value of the spin box that Start passes as --parallel.
constexpr int kDefaultParallel = 16;
const QString kVenueFilter = QStringLiteral("Venue files (*.txt *.venue);;All files (*)");
}  // namespace

// Buttons and labels are built without text; Relabel fills them at the end, and again on each
// show. Every widget is parented to the window, so Qt deletes them with it.
VenueWindow::VenueWindow(ConsoleApp& app, MainWindow& main)
    : QDialog(&main, Qt::Window), app_(app), main_(main) {
  setObjectName(QStringLiteral("VenueWindow"));
  setModal(false);
  file_ = new QLabel(this);
  file_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  open_ = new QPushButton(this);
  refresh_ = new QPushButton(this);
  parallelLabel_ = new QLabel(this);
  parallel_ = new QSpinBox(this);
  parallel_->setRange(1, 256);
  parallel_->setValue(kDefaultParallel);
  table_ = new QTableWidget(0, kColumns, this);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  backup_ = new QPushButton(this);
  send_ = new QPushButton(this);
  compare_ = new QPushButton(this);
  progress_ = new QProgressBar(this);
  // A range of 0..1 at 0 shows an empty bar before the first job; Start resets the range to the
  // number of rows in the job.
  progress_->setRange(0, 1);
  progress_->setValue(0);
  summary_ = new QLabel(this);
  summary_->setWordWrap(true);
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* top = new QHBoxLayout;
  top->addWidget(open_);
  top->addWidget(file_, 1);
  top->addWidget(parallelLabel_);
  top->addWidget(parallel_);
  top->addWidget(refresh_);
  auto* actions = new QHBoxLayout;
  actions->addWidget(backup_);
  actions->addWidget(send_);
  actions->addWidget(compare_);
  actions->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(table_, 1);
  layout->addLayout(actions);
  layout->addWidget(progress_);
  layout->addWidget(summary_);

  connect(open_, &QPushButton::clicked, this, &VenueWindow::ChooseVenue);
  connect(refresh_, &QPushButton::clicked, this, &VenueWindow::RefreshStatus);
  connect(backup_, &QPushButton::clicked, this, &VenueWindow::BackUpSelected);
  connect(send_, &QPushButton::clicked, this, &VenueWindow::SendCurrentSetting);
  connect(compare_, &QPushButton::clicked, this, &VenueWindow::CompareSelected);
  // A double-click connects the main window to that room's processor.
  connect(table_, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int) { ConnectRoom(row); });
  connect(table_, &QTableWidget::itemSelectionChanged, this, &VenueWindow::UpdateButtons);
  // The timer only runs while the window is shown and rooms are loaded: showEvent and OpenVenue
  // start it, and hideEvent stops it.
  timer_.setInterval(kRefreshMs);
  // A running job keeps the processors' single connections: the next refresh waits for it.
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (!Running()) RefreshStatus();
  });
  resize(760, 460);
  Relabel();
  UpdateButtons();
}

// Disconnecting first keeps the kill's finished signal from reaching OnFinished on a window being
// destroyed; the wait is bounded at three seconds.
VenueWindow::~VenueWindow() {
  if (process_) {
    process_->disconnect(this);
    process_->kill();
    process_->waitForFinished(3000);
  }
}

// Every visible text comes from app_.Text in both languages. The file label is only set here while
// no venue is open, because otherwise it shows the path.
void VenueWindow::Relabel() {
  setWindowTitle(app_.Text("场所", "Venue"));
  open_->setText(app_.Text("打开场所文件…", "Open venue file…"));
  refresh_->setText(app_.Text("刷新", "Refresh"));
  parallelLabel_->setText(app_.Text("同时最多", "At most at a time"));
  backup_->setText(app_.Text("备份…", "Back up…"));
  send_->setText(app_.Text("发送当前设置…", "Send current setting…"));
  compare_->setText(app_.Text("与当前设置比较", "Compare with current setting"));
  table_->setHorizontalHeaderLabels({app_.Text("房间", "Room"), app_.Text("地址", "Address"),
                                     app_.Text("状态", "Status"), app_.Text("型号", "Model"),
                                     app_.Text("模式", "Mode"), app_.Text("结果", "Result")});
  if (path_.isEmpty()) file_->setText(app_.Text("未打开场所文件", "No venue file open"));
}

void VenueWindow::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  Relabel();
  // A window shown before any venue is opened does not poll.
  if (!rooms_.empty()) timer_.start();
}

void VenueWindow::hideEvent(QHideEvent* e) {
  timer_.stop();
  QDialog::hideEvent(e);
}

// Prefers a dspctl beside the console's own executable, then searches PATH; an empty result makes
// Start report that the program was not found.
QString VenueWindow::DspctlPath() {
  const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/dspctl");
  if (QFileInfo(beside).isExecutable()) return beside;
  return QStandardPaths::findExecutable(QStringLiteral("dspctl"));
}

void VenueWindow::ChooseVenue() {
  const QString path = app_.Dialogs().OpenFile(this, kVenueFilter);
  if (!path.isEmpty()) OpenVenue(path);
}

// On a read error the previously loaded venue and table stay as they were and false is returned.
// On success the rows are rebuilt with empty status and result cells, and a status job starts at
// once.
bool VenueWindow::OpenVenue(const QString& path) {
  const VenueResult r = ReadVenueFile(path.toStdString());
  if (!r.Ok()) {
    app_.Dialogs().Message(this, app_.Text("错误", "Error"),
                           app_.Text("无法打开场所文件：", "Cannot open the venue file: ") +
                               QString::fromStdString(r.error),
                           BoxIcon::Error);
    return false;
  }
  // Stored absolute, so the label and the --venue argument do not depend on the current directory.
  path_ = QFileInfo(path).absoluteFilePath();
  rooms_ = r.rooms;
  file_->setText(path_);
  // clearContents drops the old items but keeps the row count, so setRowCount follows it; SetCell
  // then creates fresh items.
  table_->clearContents();
  table_->setRowCount(static_cast<int>(rooms_.size()));
  for (int row = 0; row < static_cast<int>(rooms_.size()); ++row) {
    const VenueRoom& room = rooms_[static_cast<size_t>(row)];
    SetCell(row, kRoom, QString::fromStdString(room.name));
    SetCell(row, kAddress, QString::fromStdString(room.AddressText()));
    for (Column c : {kState, kModel, kMode, kResult}) SetCell(row, c, QString());
  }
  table_->resizeColumnsToContents();
  summary_->clear();
  if (isVisible()) timer_.start();
  UpdateButtons();
  RefreshStatus();
  return true;
}

// New rows have no items yet, so the item is created on first use.
void VenueWindow::SetCell(int row, Column column, const QString& text) {
  QTableWidgetItem* item = table_->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    table_->setItem(row, column, item);
  }
  item->setText(text);
}

// Linear search by name. With duplicate names the first row wins, and an unknown name gives -1,
// which OnLine ignores.
int VenueWindow::RowOf(const QString& room) const {
  for (int row = 0; row < static_cast<int>(rooms_.size()); ++row)
    if (QString::fromStdString(rooms_[static_cast<size_t>(row)].name) == room) return row;
  return -1;
}

// Rows are selected whole, so checking the room column is enough; the result is in ascending row
// order.
std::vector<int> VenueWindow::SelectedRows() const {
  std::vector<int> rows;
  for (int row = 0; row < table_->rowCount(); ++row)
    if (table_->item(row, kRoom) && table_->item(row, kRoom)->isSelected()) rows.push_back(row);
  return rows;
}

QString VenueWindow::RoomList(const std::vector<int>& rows) const {
  QStringList names;
  for (int row : rows) names << QString::fromStdString(rooms_[static_cast<size_t>(row)].name);
  return names.join(QStringLiteral(", "));
}

// While a job runs, every action is off. Refresh needs loaded rooms, and the per-room actions need
// at least one selected row.
void VenueWindow::UpdateButtons() {
  const bool idle = !Running();
  const bool chosen = !SelectedRows().empty();
  refresh_->setEnabled(idle && !rooms_.empty());
  open_->setEnabled(idle);
  backup_->setEnabled(idle && chosen);
  send_->setEnabled(idle && chosen);
  compare_->setEnabled(idle && chosen);
}

// For rows named A and C, with 16 in the spin box and the status command, the arguments are:
// --venue PATH --only A,C --parallel 16 --json status. A non-empty program_ is used instead of
// DspctlPath().
void VenueWindow::Start(Job job, const std::vector<int>& rows, const QStringList& command) {
  if (Running() || rows.empty()) return;
  const QString program = program_.isEmpty() ? DspctlPath() : program_;
  if (program.isEmpty()) {
    app_.Dialogs().Message(this, app_.Text("错误", "Error"),
                           app_.Text("找不到 dspctl 程序。", "The dspctl program was not found."),
                           BoxIcon::Error);
    return;
  }
  QStringList names;
  for (int row : rows) names << QString::fromStdString(rooms_[static_cast<size_t>(row)].name);
  QStringList args{QStringLiteral("--venue"),    path_,
                   QStringLiteral("--only"),     names.join(QLatin1Char(',')),
                   QStringLiteral("--parallel"), QString::number(parallel_->value()),
                   QStringLiteral("--json")};
  args << command;
  job_ = job;
  const QString running = app_.Text("进行中…", "running…");
  // A status job marks the status column; the other jobs mark the result column.
  for (int row : rows) SetCell(row, job == Job::Status ? kState : kResult, running);
  progress_->setRange(0, static_cast<int>(rows.size()));
  progress_->setValue(0);
  summary_->clear();
  pending_.clear();
  process_ = new QProcess(this);
  process_->setProcessChannelMode(QProcess::SeparateChannels);
  // Output arrives in arbitrary chunks, so pending_ keeps any incomplete last line until its
  // newline comes. Lines that are not JSON objects are skipped.
  connect(process_, &QProcess::readyReadStandardOutput, this, [this] {
    pending_ += process_->readAllStandardOutput();
    for (qsizetype nl; (nl = pending_.indexOf('\n')) >= 0;) {
      const QByteArray line = pending_.left(nl);
      pending_.remove(0, nl + 1);
      const QJsonDocument doc = QJsonDocument::fromJson(line);
      if (doc.isObject()) OnLine(doc.object());
    }
  });
  connect(process_, &QProcess::finished, this, &VenueWindow::OnFinished);
  // A process that fails to start emits no finished signal, so this error is routed to OnFinished
  // itself.
  connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) OnFinished();
  });
  process_->start(program, args);
  UpdateButtons();
}

// A summary line only sets the summary text. Any other line reports one room and advances the bar
// by one, but only if the room name matches a row.
void VenueWindow::OnLine(const QJsonObject& o) {
  if (o.contains(QStringLiteral("summary"))) {
    summary_->setText(o.value(QStringLiteral("summary")).toString());
    return;
  }
  const int row = RowOf(o.value(QStringLiteral("room")).toString());
  if (row < 0) return;
  progress_->setValue(progress_->value() + 1);
  const bool ok = o.value(QStringLiteral("ok")).toBool();
  const QString state = o.value(QStringLiteral("state")).toString();
  const QString reason = o.value(QStringLiteral("reason")).toString();
  if (job_ == Job::Status) {
    // The three known states are translated; any other state string is shown as dspctl sent it.
    QString text = state == QLatin1String("online") ? app_.Text("在线", "online")
                   : state == QLatin1String("busy") ? app_.Text("被其他主机占用", "busy")
                   : state == QLatin1String("unreachable") ? app_.Text("无法连接", "unreachable")
                                                           : state;
    if (!ok && !reason.isEmpty()) text += QStringLiteral(" (") + reason + QStringLiteral(")");
    SetCell(row, kState, text);
    SetCell(row, kModel, ok ? o.value(QStringLiteral("model")).toString() : QString());
    const int mode = o.value(QStringLiteral("mode")).toInt();
    // The mode is shown as M1, M2… only for a positive number; zero or a missing field leaves the
    // cell empty.
    SetCell(row, kMode, ok && mode > 0 ? QStringLiteral("M%1").arg(mode) : QString());
    return;
  }
  QString text;
  if (!ok) {
    text = app_.Text("失败", "failed") + QStringLiteral(" (") + reason + QStringLiteral(")");
  } else if (job_ == Job::Compare) {
    const int n = o.value(QStringLiteral("differing")).toInt();
    text = n == 0 ? app_.Text("与当前设置相同", "same as the current setting")
                  : app_.Text("%1 项设置不同", "%1 settings differ").arg(n);
  } else if (job_ == Job::Backup) {
    text = app_.Text("已备份到 ", "backed up into ") + o.value(QStringLiteral("folder")).toString();
  } else {
    text = app_.Text("已发送", "sent");
  }
  SetCell(row, kResult, text);
}

// process_ is cleared first, so a second call for the same run, from errorOccurred and then
// finished, returns at once. split also yields a last line that had no newline. deleteLater is
// used because this may run inside one of the process's own signals.
void VenueWindow::OnFinished() {
  if (!process_) return;
  QProcess* p = process_;
  process_ = nullptr;
  pending_ += p->readAllStandardOutput();
  for (const QByteArray& line : pending_.split('\n')) {
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    if (doc.isObject()) OnLine(doc.object());
  }
  pending_.clear();
  // A run that ended before its summary (a refused file, a program that would not start) says
  // why on its error output.
  if (summary_->text().isEmpty()) {
    QString why = QString::fromUtf8(p->readAllStandardError()).trimmed();
    if (why.isEmpty()) why = p->errorString();
    summary_->setText(why);
  }
  p->deleteLater();
  // The bar is filled even when fewer rooms reported than were started.
  progress_->setValue(progress_->maximum());
  UpdateButtons();
  emit JobFinished();
}

// With no rooms the list is empty and Start returns without running anything.
void VenueWindow::RefreshStatus() {
  std::vector<int> all;
  for (int row = 0; row < static_cast<int>(rooms_.size()); ++row) all.push_back(row);
  Start(Job::Status, all, {QStringLiteral("status")});
}

// The save dialog suggests "venue-backup" as the name of the backup folder that is passed to
// dspctl.
void VenueWindow::BackUpSelected() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  const QString folder = app_.Dialogs().SaveFile(this, QStringLiteral("venue-backup"), QString(),
                                                 app_.Text("备份文件夹", "Backup folder"));
  if (folder.isEmpty()) return;
  Start(Job::Backup, rows, {QStringLiteral("backup"), folder});
}

// Writes the console's current setting into a new temporary folder and returns the file's path, or
// an empty string after reporting a failure.
QString VenueWindow::SaveCurrentSetting() {
  static const char kName[] = "current.mode";
  auto dir = std::make_unique<QTemporaryDir>();
  if (!dir->isValid()) return {};
  const QString path = dir->filePath(QString::fromLatin1(kName));
  const ModeFileResult r = app_.Backend().WriteModeFile(path.toStdString());
  if (!r.Ok()) {
    app_.Dialogs().Message(this, app_.Text("错误", "Error"), QString::fromStdString(r.message),
                           BoxIcon::Error);
    return {};
  }
  // Kept in tempDir_ so the file outlives this call while dspctl reads it. The next save replaces
  // it, which lets QTemporaryDir remove the earlier folder.
  tempDir_ = std::move(dir);
  return path;
}

// The user confirms before the setting file is even written; cancelling leaves nothing behind.
void VenueWindow::SendCurrentSetting() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  const QString text = app_.Text("把当前设置发送到这 %1 个房间：%2？",
                                 "Send the current setting to these %1 rooms: %2?")
                           .arg(rows.size())
                           .arg(RoomList(rows));
  if (app_.Dialogs().Ask(this, app_.Text("信息", "Information"), text, false) != Answer::Yes)
    return;
  const QString file = SaveCurrentSetting();
  if (file.isEmpty()) return;
  Start(Job::Send, rows, {QStringLiteral("write"), file, QStringLiteral("--yes")});
}

void VenueWindow::CompareSelected() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  const QString file = SaveCurrentSetting();
  if (file.isEmpty()) return;
  Start(Job::Compare, rows, {QStringLiteral("diff"), file});
}

// Rows outside the loaded rooms are ignored; the main window gets the room's host and port.
void VenueWindow::ConnectRoom(int row) {
  if (row < 0 || row >= static_cast<int>(rooms_.size())) return;
  const VenueRoom& room = rooms_[static_cast<size_t>(row)];
  main_.ConnectNetwork(QString::fromStdString(room.address.host), room.address.port);
}

// Adds a Venue item to the ribbon's application menu. Its text is reset each time the menu is
// about to show, so a language change is applied.
void AddVenueMenu(MainWindow& main, ConsoleApp& app) {
  ConsoleRibbon& r = main.Ribbon();
  auto* action = new QAction(&main);
  action->setObjectName(QStringLiteral("venueAction"));
  r.AddAppMenuItem(action);
  const auto relabel = [action, &app] { action->setText(app.Text("场所…", "Venue…")); };
  relabel();
  QObject::connect(&r, &ConsoleRibbon::AppMenuAboutToShow, action, relabel);
  QObject::connect(action, &QAction::triggered, &main, [&main, &app] {
    // Found by the object name the constructor sets, so repeated clicks reuse one window, parented
    // to the main window.
    auto* window = main.findChild<VenueWindow*>(QStringLiteral("VenueWindow"));
    if (!window) window = new VenueWindow(app, main);
    window->show();
    window->raise();
    window->activateWindow();
  });
}

}  // namespace dsp::gui
