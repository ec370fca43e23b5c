// The processor's four mode slots and the .mode files: load, store, factory recall, file load and
// save, the pending slot a file name asks for, and the recent-files list.
#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <array>

#include "app/console_app.h"
#include "app/console_backend.h"
#include "app/main_window.h"
#include "app/user_dialogs.h"
#include "presets/mode_ops.h"
#include "protocol/context.h"
#include "protocol/write_path.h"

namespace dsp::gui {

namespace {
constexpr std::array<const char*, 4> kChineseDigits{"一", "二", "三", "四"};
constexpr int kSavingNoticeMs = 2500;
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
  app_.RunSyncDialog();
}

void MainWindow::FactoryRecall(int slot) {
  if (!app_.Backend().Connected()) return;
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
  StoreMode(slot);
  const QString notice =
      app_.Language() == kEnglish
          ? QStringLiteral("Saving Mode %1 ……").arg(slot + 1)
          : QString::fromUtf8("正在储存模式%1,请稍等").arg(QString::fromUtf8(kChineseDigits[slot]));
  // The notice follows the store after half a second without holding the window meanwhile.
  const auto pause =
      std::chrono::duration_cast<std::chrono::milliseconds>(app_.Context().timing.sleep500);
  QTimer::singleShot(pause, this, [this, notice] { app_.ShowInfo(notice, kSavingNoticeMs); });
}

void MainWindow::LoadFile() {
  if (!app_.Backend().Connected()) {
    app_.ShowInfo(app_.Text("请先连接设备!", "Please connect device!"), kRefusalMs);
    return;
  }
  const QString path = app_.Dialogs().OpenFile(this, kModeFilter);
  if (path.isEmpty()) return;
  DspContext& ctx = app_.Context();
  ctx.pendingStoreSlot = dsp::SlotFromFileName(path.toStdString());
  std::string caption, text;
  if (!app_.Backend().ReadModeFile(path.toStdString(), caption, text)) {
    app_.Dialogs().Message(this, QString::fromStdString(caption), QString::fromStdString(text),
                           BoxIcon::Information);
    return;
  }
  ctx.Debug("Start thread:SynchronizeData\n");
  app_.Backend().StartFullWrite();
  app_.Settings().AddRecentFile(path);
  app_.RunSyncDialog();
}

void MainWindow::SaveFile() {
  if (!app_.Backend().Connected()) {
    app_.ShowInfo(app_.Text("请先连接设备!", "Please connect device!"), kRefusalMs);
    return;
  }
  const QString path =
      app_.Dialogs().SaveFile(this, QStringLiteral("name"), QStringLiteral("mode"), kModeFilter);
  if (path.isEmpty()) return;
  StoreMode(app_.Context().currentMode);
  std::string caption, text;
  if (!app_.Backend().WriteModeFile(path.toStdString(), caption, text)) {
    app_.Dialogs().Message(this, QString::fromStdString(caption), QString::fromStdString(text),
                           BoxIcon::Warning);
    return;
  }
  app_.Settings().AddRecentFile(path);
}

void MainWindow::UpdateRecentMenu() {
  QMenu* menu = ribbon_->recentMenu;
  menu->clear();
  for (const QString& path : app_.Settings().RecentFiles()) {
    QAction* a = menu->addAction(QFileInfo(path).fileName());
    a->setToolTip(path);
    connect(a, &QAction::triggered, this, [this, path] { app_.OpenMruFile(path); });
  }
  menu->setEnabled(!menu->isEmpty());
}

}  // namespace dsp::gui
