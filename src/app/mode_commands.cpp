// The processor's four mode slots and the .mode files: load, store, factory recall, file load and
// save, the pending slot a file name asks for, and the recent-files list.
#include <QFileInfo>
#include <QLabel>
#include <array>

#include "app/console_app.h"
#include "app/console_backend.h"
#include "app/console_style.h"
#include "app/main_window.h"
#include "app/mode_file_notice.h"
#include "app/user_dialogs.h"
#include "presets/mode_ops.h"
#include "protocol/context.h"
#include "protocol/write_path.h"

namespace dsp::gui {

namespace {
// Indexed by a slot that ClampSlot has already limited, so 0 to 3 each has a digit.
constexpr std::array<const char*, 4> kChineseDigits{"一", "二", "三", "四"};
constexpr int kSavingNoticeMs = 2500;
// Applied by ShowFileNotice each time a notice is shown, through fileNoticeTimer_.
constexpr int kFileNoticeMs = 15000;  // how long a file command's confirmation stays
}  // namespace

void MainWindow::StoreMode(int slot) {
  dsp::StoreMode(app_.Context(), slot);
  UpdateCommandStates();
}

void MainWindow::StorePendingSlot(int slot) {
  dsp::StorePendingSlot(app_.Context(), slot);
  UpdateCommandStates();
}

void MainWindow::LoadMode(int slot) {
  if (!app_.Backend().Connected()) return;
  DspContext& ctx = app_.Context();
  slot = dsp::ClampSlot(slot);
  // The question is asked only when the current parameters differ from what was last stored.
  // Otherwise the slot loads at once.
  if (ctx.parametersChanged) {
    const QString text =
        app_.Language() == kEnglish
            ? QStringLiteral("Setting changed ! Are you sure load mode%1?").arg(slot + 1)
            : QString::fromUtf8("参数已更改，确定要直接载入模式%1?")
                  .arg(QString::fromUtf8(kChineseDigits[slot]));
    if (app_.Dialogs().Ask(this, app_.Text("信息", "Information"), text, false) != Answer::Yes)
      return;
  }
  dsp::LoadMode(ctx, slot);
  UpdateCommandStates();
  // The sync dialog follows the load, so the pages show the loaded mode.
  app_.RunSyncDialog();
}

void MainWindow::FactoryRecall(int slot) {
  if (!app_.Backend().Connected()) return;
  slot = dsp::ClampSlot(slot);
  // One click would otherwise overwrite a memory the user may have tuned for hours.
  const QString text =
      app_.Text("确定要将机器模式 M%1 恢复为出厂设置吗？M%1 中保存的设置将被覆盖。",
                "Restore the factory setting of memory M%1? The setting stored "
                "in M%1 is replaced.")
          .arg(slot + 1);
  if (app_.Dialogs().Ask(this, app_.Text("信息", "Information"), text, false) != Answer::Yes)
    return;
  dsp::FactoryRecall(app_.Context(), slot);
  UpdateCommandStates();
  app_.RunSyncDialog();
}

void MainWindow::SaveMode(int slot) {
  if (!app_.Backend().Connected()) return;
  slot = dsp::ClampSlot(slot);
  const QString text = app_.Language() == kEnglish
                           ? QStringLiteral("Save to machine mode %1?").arg(slot + 1)
                           : QString::fromUtf8("确定要保存至机器模式%1?")
                                 .arg(QString::fromUtf8(kChineseDigits[slot]));
  if (app_.Dialogs().Ask(this, app_.Text("信息", "Information"), text, false) != Answer::Yes)
    return;
  // The store is sent at once; only the notice is delayed.
  StoreMode(slot);
  const QString notice =
      app_.Language() == kEnglish
          ? QStringLiteral("Saving Mode %1 ……").arg(slot + 1)
          : QString::fromUtf8("正在储存模式%1,请稍等").arg(QString::fromUtf8(kChineseDigits[slot]));
  // The notice follows the store after half a second without holding the window meanwhile.
  const auto pause =
      std::chrono::duration_cast<std::chrono::milliseconds>(app_.Context().timing.sleep500);
  // With this as context, the timer is dropped if the window is destroyed before the pause ends.
  QTimer::singleShot(pause, this, [this, notice] { app_.ShowInfo(notice, kSavingNoticeMs); });
}

void MainWindow::LoadFile() {
  if (!app_.Backend().Connected()) {
    app_.ShowInfo(app_.Text("请先连接设备!", "Please connect device!"), kRefusalMs);
    return;
  }
  const QString path = app_.Dialogs().OpenFile(this, ModeFilter(app_.Language()));
  if (path.isEmpty()) return;
  LoadFilePath(path);
}

void MainWindow::OpenFileWhenConnected(const QString& path) {
  // The file loads at once only if connected, the link is idle and no sync dialog is open; in
  // every other case it is queued in fileToOpen_.
  if (app_.Backend().Connected() && app_.Context().linkIdle && !app_.OpenSyncDialog()) {
    LoadFilePath(path);
    return;
  }
  // A later call replaces any path queued earlier.
  fileToOpen_ = path;
  const QString when =
      app_.Backend().Connected()
          ? app_.Text("当前传输结束后将载入文件 ", "Loads once the current transfer ends: ")
          : app_.Text("连接设备后将载入文件 ", "Loads once a processor is connected: ");
  // The notice says which condition holds the load back.
  ShowFileNotice(when + QFileInfo(path).fileName(), false);
}

void MainWindow::LoadFilePath(const QString& path) {
  if (!app_.Backend().Connected()) {
    app_.ShowInfo(app_.Text("请先连接设备!", "Please connect device!"), kRefusalMs);
    return;
  }
  DspContext& ctx = app_.Context();
  // A result of -1 means the name asks for no slot.
  const int slot = dsp::SlotFromFileName(path.toStdString());
  // The name alone decides that a memory is overwritten: the user hears it before it happens.
  if (slot >= 0) {
    const QString text =
        app_.Text(
                "文件名以 M%1 开头：载入后它将保存到机器模式 M%1，覆盖 M%1 中保存的设置。继续吗？",
                "The file name starts with M%1: once loaded, the file is stored into memory "
                "M%1, replacing the setting stored there. Go on?")
            .arg(slot + 1);
    if (app_.Dialogs().Ask(this, app_.Text("信息", "Information"), text, false) != Answer::Yes)
      return;
  }
  // Set on every load, so a name without a slot clears the slot an earlier file asked for.
  ctx.pendingStoreSlot = slot;
  const ModeFileResult read = app_.Backend().ReadModeFile(path.toStdString());
  if (!read.Ok()) {
    const BoxText box = ReadRefusal(app_.Language(), read, path);
    app_.Dialogs().Message(this, box.caption, box.text, BoxIcon::Information);
    return;
  }
  ctx.Debug("Start thread:SynchronizeData\n");
  // The path is recorded before the write starts, so FinishFileWrite can name the file when the
  // write ends.
  AwaitFileWrite(path);
  app_.Backend().StartFullWrite();
  app_.Settings().AddRecentFile(path);
  app_.RunSyncDialog();
}

void MainWindow::SaveFile() {
  if (!app_.Backend().Connected()) {
    app_.ShowInfo(app_.Text("请先连接设备!", "Please connect device!"), kRefusalMs);
    return;
  }
  const QString path = app_.Dialogs().SaveFile(this, QStringLiteral("name"), QStringLiteral("mode"),
                                               ModeFilter(app_.Language()));
  if (path.isEmpty()) return;
  // The current mode is stored before the file is written.
  StoreMode(app_.Context().currentMode);
  const ModeFileResult written = app_.Backend().WriteModeFile(path.toStdString());
  if (!written.Ok()) {
    const BoxText box = WriteRefusal(written, path);
    app_.Dialogs().Message(this, box.caption, box.text, BoxIcon::Warning);
    return;
  }
  app_.Settings().AddRecentFile(path);
  ShowFileNotice(app_.Text("已保存到文件 ", "Saved to file ") + QFileInfo(path).fileName(), false);
}

void MainWindow::AwaitFileWrite(const QString& path) {
  fileBeingWritten_ = path;
}

// The end of a full write: a file's setting reached the processor only when every block was
// acknowledged.
void MainWindow::FinishFileWrite() {
  // With no file pending, for example at the end of a write not started by LoadFilePath, nothing
  // is reported.
  if (fileBeingWritten_.isEmpty()) return;
  const QString name = QFileInfo(fileBeingWritten_).fileName();
  // Cleared before reporting, so a second call for the same write shows nothing.
  fileBeingWritten_.clear();
  const FullWriteResult w = app_.Backend().LastFullWrite();
  if (w.Complete()) {
    ShowFileNotice(app_.Text("已载入文件 ", "Loaded file ") + name, false);
    return;
  }
  // The English text uses Describe(w); the Chinese text gives the acknowledged count out of
  // kImageBlockCount.
  const QString text =
      app_.Language() == kEnglish
          ? QStringLiteral("The file did not fully reach the processor: %1 (%2)")
                .arg(name, QString::fromStdString(Describe(w)))
          : QString::fromUtf8("文件没有完整写入机器：%1（%2 个数据块中 %3 个已确认）")
                .arg(name)
                .arg(kImageBlockCount)
                .arg(w.acknowledged);
  // An incomplete write is shown both in the red notice and in a warning box.
  ShowFileNotice(text, true);
  app_.Dialogs().Message(this, app_.Text("错误", "Error"), text, BoxIcon::Warning);
}

QString MainWindow::FileNotice() const {
  // A hidden notice reads as empty, even if the label still holds its last text.
  return fileNotice_->isHidden() ? QString() : fileNotice_->text();
}

void MainWindow::ShowFileNotice(const QString& text, bool failed) {
  fileNotice_->setText(text);
  // Red for a failure, green for any other outcome.
  SetTextColour(fileNotice_, failed ? QColor(220, 0, 0) : QColor(0, 150, 0));
  fileNotice_->show();
  // Each call restarts the timer, so the newest notice gets the full 15 seconds.
  fileNoticeTimer_.start(kFileNoticeMs);
}

void MainWindow::UpdateRecentMenu() {
  ribbon_->ShowRecentFiles(app_.Settings().RecentFiles());
}

}  // namespace dsp::gui
