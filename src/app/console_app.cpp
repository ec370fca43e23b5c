/*
 * ConsoleApp ties the main window, the dialog-text tables, the timed information box, the
 * synchronisation dialog and the tool windows to the context, settings, dialogs and backend it is
 * given by reference. Start must run first, because the information box, the synchronisation
 * dialog and the tool windows all take window_ as their parent, or no parent while it is null.
 * RunSyncDialog records the dialog in sync_ only while its modal loop runs, and CancelSyncDialog
 * and the F7 key filter rely on that. OpenMruFile reads a mode file through the backend, starts a
 * full write and then waits in that dialog. LoadLanguageTable fills table_, and ApplyLanguageTable
 * reads it to relabel any window's controls.
 */
#include "app/console_app.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/console_backend.h"
#include "app/info_box.h"
#include "app/link_summary.h"
#include "app/main_window.h"
#include "app/mode_file_notice.h"
#include "app/sync_dialog.h"
#include "app/user_dialogs.h"
#include "protocol/context.h"
#include "protocol/write_path.h"
#include "speakers/room.h"
#include "widgets/output_tabs.h"

namespace dsp::gui {

ConsoleApp::ConsoleApp(DspContext& ctx, SettingsStore& settings, UserDialogs& dialogs,
                       ConsoleBackend& backend, LanguageLoader languages)
    : ctx_(ctx),
      settings_(settings),
      dialogs_(dialogs),
      backend_(backend),
      languages_(std::move(languages)) {
  // -1 means that no memory slot waits to be stored into; OpenMruFile clears it the same way
  // before a write.
  ctx_.pendingStoreSlot = -1;
  // The surround room layout follows the filter memory from the first image on.
  InstallRoomSettings(ctx_);
  // The filter is application-wide, so F7 is seen whichever window has the focus. Without a
  // QApplication no filter is installed, and the destructor's removal is skipped the same way.
  if (qApp) qApp->installEventFilter(this);
}

ConsoleApp::~ConsoleApp() {
  // The filter goes first so that no key event reaches a half-destroyed object, and the translator
  // is taken out of the application before its unique_ptr frees it. QPointer slots are null for
  // windows already destroyed, and deleting null does nothing.
  if (qApp) qApp->removeEventFilter(this);
  if (qtTexts_) QCoreApplication::removeTranslator(qtTexts_.get());
  for (auto& w : secondary_) delete w.data();
  delete info_.data();
  window_.reset();
}

MainWindow& ConsoleApp::Start(bool show) {
  // The window look is fixed; the store always records it.
  settings_.SetApplicationLook(kDefaultLook);
  window_ = std::make_unique<MainWindow>(*this);
  // The title comes from language_, so SetLanguage must come before Start to take effect here.
  window_->setWindowTitle(WindowTitle(language_));
  if (show) window_->show();
  return *window_;
}

void ConsoleApp::RaiseWindow() {
  if (!window_) return;
  // A minimized window is restored first, because raise and activate alone would leave it
  // minimized.
  if (window_->isMinimized()) window_->showNormal();
  window_->show();
  window_->raise();
  window_->activateWindow();
}

bool ConsoleApp::LoadLanguageTable() {
  std::string problem;
  // Without a loader the table becomes null and the problem stays empty. A failed load still drops
  // the old table, so later relabelling keeps the texts the widgets already have.
  table_ = languages_ ? languages_(language_, problem) : nullptr;
  languageProblem_ = table_ ? QString() : QString::fromStdString(problem);
  return table_ != nullptr;
}

bool ConsoleApp::LoadQtTranslations() {
  if (qtTexts_) {
    // The old translator is removed first, so switching to English leaves Qt's built-in texts. A
    // failed load likewise leaves no translator installed.
    QCoreApplication::removeTranslator(qtTexts_.get());
    qtTexts_.reset();
  }
  if (language_ == kEnglish) return true;  // Qt speaks English by itself
  auto texts = std::make_unique<QTranslator>();
  if (!texts->load(QStringLiteral("qtbase_zh_CN"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return false;
  }
  QCoreApplication::installTranslator(texts.get());
  qtTexts_ = std::move(texts);
  return true;
}

void ConsoleApp::ApplyLanguageTable(QWidget* window, int dialogId) const {
  if (!table_ || !window) return;
  if (auto title = table_->Title(dialogId); title && !title->isEmpty()) {
    window->setWindowTitle(*title);
  }
  // findChildren searches every descendant, not only direct children. A widget takes text only if
  // it carries a control id and is not marked as owning its text. It must also be a button, label
  // or group box, and its key must give a non-empty text.
  for (QWidget* child : window->findChildren<QWidget*>()) {
    const QVariant id = child->property(kControlIdProperty);
    if (!id.isValid() || child->property(kOwnTextProperty).toBool()) continue;
    const auto text = table_->Text(dialogId, id.toInt());
    if (!text || text->isEmpty()) continue;
    if (auto* b = qobject_cast<QAbstractButton*>(child)) {
      b->setText(*text);
    } else if (auto* l = qobject_cast<QLabel*>(child)) {
      l->setText(*text);
    } else if (auto* g = qobject_cast<QGroupBox*>(child)) {
      g->setTitle(*text);
    }
  }
}

void ConsoleApp::ShowInfo(const QString& text, int ms) {
  // The box is made on first use; the QPointer clears itself when the box is destroyed, so a later
  // call builds a new one.
  if (!info_) info_ = new InfoBox(window_.get());
  info_->Show(text, ms, language_);
}

QString ConsoleApp::InfoText() const {
  return info_ && info_->isVisible() ? info_->Text() : QString();
}

int ConsoleApp::InfoDuration() const {
  return info_ && info_->isVisible() ? info_->Duration() : 0;
}

void ConsoleApp::RunSyncDialog(const QString& text) {
  // Because exec runs a nested event loop, a second call can arrive while a dialog is open; it
  // only brings that dialog to the front.
  if (sync_) {
    sync_->raise();
    sync_->activateWindow();
    return;
  }
  CSynDlg dialog(window_.get(), text, language_, ctx_.timing.syncGuard);
  // sync_ points at a stack object and is valid only while exec runs, which is why it is cleared
  // at once afterwards.
  sync_ = &dialog;
  dialog.exec();
  sync_ = nullptr;
  if (dialog.GuardFired()) {
    dialogs_.Message(window_.get(), QString::fromUtf8("错误"),
                     QString::fromUtf8("发生错误，与设备数据同步超时……"), BoxIcon::Error);
    // After a timeout only a network link is dropped; a USB link stays open. The window's
    // CloseLink is preferred so that it can update itself, and the backend is closed directly only
    // when there is no window.
    if (backend_.Connected() && backend_.Kind() == LinkKind::Network) {
      if (window_) {
        window_->CloseLink(false);
      } else {
        backend_.Disconnect(false);
      }
    }
  }
}

void ConsoleApp::CancelSyncDialog() {
  if (sync_) sync_->Cancel();
}

SecondaryWindow* ConsoleApp::OpenSecondary(SecondaryKind kind) {
  // The kind is used directly as the array index, so it must be below kSecondaryKinds. Each kind
  // has one window, made on the first open and reused after.
  auto& slot = secondary_[static_cast<size_t>(kind)];
  if (!slot) slot = CreateSecondaryWindow(*this, kind, window_.get());
  SecondaryWindow* w = slot.data();
  w->adjustSize();
  if (window_) {
    const QRect frame = window_->frameGeometry();
    // The window is re-centred on the main window's frame on every open, after adjustSize has
    // settled its size.
    w->move(frame.center() - QPoint(w->width() / 2, w->height() / 2));
  }
  w->Refresh();
  // The input source window takes the keys of dialog 512 whatever it was made from.
  ApplyLanguageTable(w, w->DialogId());
  w->show();
  w->raise();
  return w;
}

SecondaryWindow* ConsoleApp::Secondary(SecondaryKind kind) const {
  return secondary_[static_cast<size_t>(kind)].data();
}

void ConsoleApp::CloseSecondaryWindows() {
  for (auto& w : secondary_) {
    // RemoteStudy windows survive; every other open tool window is deleted and its QPointer slot
    // becomes null.
    if (w && w->Kind() != SecondaryKind::RemoteStudy) delete w.data();
  }
}

void ConsoleApp::RefreshSecondaryWindows() {
  // Only the kinds listed are refreshed, and kinds never opened are skipped.
  for (SecondaryKind k :
       {SecondaryKind::MachineSettings, SecondaryKind::Remote, SecondaryKind::InputSource,
        SecondaryKind::InputSourceSettings, SecondaryKind::Features}) {
    if (SecondaryWindow* w = Secondary(k)) w->Refresh();
  }
}

void ConsoleApp::RelabelSecondaryWindows() {
  for (SecondaryKind k : {SecondaryKind::MachineSettings, SecondaryKind::InputSource,
                          SecondaryKind::InputSourceSettings, SecondaryKind::Remote,
                          SecondaryKind::Features, SecondaryKind::NetworkConnection}) {
    if (SecondaryWindow* w = Secondary(k)) w->Relabel();
  }
}

void ConsoleApp::OpenMruFile(const QString& path) {
  if (!QFileInfo::exists(path)) {
    dialogs_.Message(nullptr, QString::fromUtf8("文件打开错误"), QString::fromUtf8("文件不存在！"),
                     BoxIcon::Information);
    return;
  }
  const int dot = path.lastIndexOf('.');
  // The suffix is compared case-insensitively, so "preset.MODE" passes. A path with no dot is
  // compared whole, so it is rejected silently, as is any file read while there is no connection.
  const QString suffix = dot < 0 ? path : path.mid(dot + 1);
  if (suffix.compare(QStringLiteral("mode"), Qt::CaseInsensitive) != 0) return;
  if (!backend_.Connected()) return;
  const ModeFileResult read = backend_.ReadModeFile(path.toStdString());
  if (!read.Ok()) {
    const BoxText box = ReadRefusal(language_, read, path);
    dialogs_.Message(QApplication::activeWindow(), box.caption, box.text, BoxIcon::Information);
    return;
  }
  // A recent entry's write stores into no memory, whatever an earlier load left waiting.
  ctx_.pendingStoreSlot = -1;
  ctx_.Debug("Start thread:SynchronizeData\n");
  // The window is told which file to expect before the write starts, so it is ready when the
  // transfer's end is posted. RunSyncDialog then blocks until the dialog closes.
  if (window_) window_->AwaitFileWrite(path);
  backend_.StartFullWrite();
  RunSyncDialog();
}

bool ConsoleApp::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F7 && !key->isAutoRepeat()) {
      // Not while any synchronisation dialog runs, the backup's and restore's included.
      const bool syncing = sync_ || qobject_cast<CSynDlg*>(QApplication::activeModalWidget());
      // f7Ready_ blocks a second open while OpenSecondary is still running. Returning true
      // consumes the key; every other event goes on to the base filter.
      if (!syncing && f7Ready_) {
        f7Ready_ = false;
        OpenSecondary(SecondaryKind::MachineSettings);
        f7Ready_ = true;
        return true;
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace dsp::gui
