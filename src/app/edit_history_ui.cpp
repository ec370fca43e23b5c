/*
 * Mirrors the core's UndoHistory on a QUndoStack so that undo and redo appear as menu items with
 * shortcuts, and groups user input into history steps. An application-wide event filter opens a
 * gesture on mouse press and ends it after the release, and it gives wheel and key edits a merge
 * key. History events from any thread are queued back to this object; there, Sync rebuilds the
 * stack and Relabel renames the items. Undo and Redo move the Qt stack, whose commands call Replay
 * to run the core's UndoEdit or RedoEdit and refresh the window.
 */
#include "app/edit_history_ui.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTimer>
#include <QUndoCommand>

#include "app/compare_window.h"
#include "app/console_app.h"
#include "app/main_window.h"
#include "eq/eq_banks.h"
#include "presets/edit_history.h"
#include "protocol/context.h"
#include "protocol/param_meta.h"
#include "widgets/eq_panel.h"

namespace dsp::gui {

// One core step on the Qt stack. The core has already applied a new step when it is pushed, so
// the first redo does nothing; later ones replay through the core.
class StepCommand final : public QUndoCommand {
 public:
  // muted_ on the owner stops replays while Sync rebuilds the stack.
  explicit StepCommand(EditHistoryUi& ui) : ui_(ui) {}
  void undo() override {
    if (!ui_.muted_) ui_.Replay(true);
  }
  void redo() override {
    // push() calls redo at once; skipping that first call keeps the step from being applied a
    // second time.
    if (first_) {
      first_ = false;
      return;
    }
    if (!ui_.muted_) ui_.Replay(false);
  }

 private:
  EditHistoryUi& ui_;
  bool first_ = true;
};

namespace {
// How long the status bar shows the cleared notice, in milliseconds.
constexpr int kClearedNoticeMs = 5000;

// What the wheel or a key acts on: the widget, and on an equalizer panel its selected band.
QString NotchKey(QObject* watched) {
  for (QObject* o = watched; o; o = o->parent())
    if (auto* panel = qobject_cast<CEqPanel*>(o))
      return QStringLiteral("notch:%1:%2").arg(quintptr(panel)).arg(panel->Selected());
  return QStringLiteral("notch:%1").arg(quintptr(watched));
}
}  // namespace

EditHistoryUi::EditHistoryUi(MainWindow& window, ConsoleApp& app)
    : QObject(&window), window_(window), app_(app) {
  undo_ = new QAction(this);
  undo_->setShortcut(QKeySequence::Undo);
  redo_ = new QAction(this);
  // Both Ctrl+Shift+Z and Ctrl+Y redo.
  redo_->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  compare_ = new QAction(this);
  connect(undo_, &QAction::triggered, this, &EditHistoryUi::Undo);
  connect(redo_, &QAction::triggered, this, &EditHistoryUi::Redo);
  connect(compare_, &QAction::triggered, this, &EditHistoryUi::OpenCompare);
  // The shortcuts work while the menu is closed.
  window_.addAction(undo_);
  window_.addAction(redo_);
  ConsoleRibbon& ribbon = window_.Ribbon();
  // Undo, Redo and Compare go above the recent documents, in two groups, each closed by a
  // separator.
  ribbon.AddAppMenuItem(undo_);
  ribbon.AddAppMenuItem(redo_);
  ribbon.AddAppMenuSeparator();
  ribbon.AddAppMenuItem(compare_);
  ribbon.AddAppMenuSeparator();

  DspContext& ctx = app_.Context();
  ctx.history.SetListener([this](HistoryEvent e) {
    // Full reads clear the history on their own thread; everything is handled on ours.
    QMetaObject::invokeMethod(
        this, [this, e] { OnHistoryEvent(e); }, Qt::QueuedConnection);
  });
  ctx.history.EnableForThisThread();
  // Application-wide, so the filter sees every press, release, wheel and key event in every
  // window.
  qApp->installEventFilter(this);
  Relabel();
}

// Removes the filter and the listener, disables the history and deletes the compare window this
// object made.
EditHistoryUi::~EditHistoryUi() {
  qApp->removeEventFilter(this);
  DspContext& ctx = app_.Context();
  ctx.history.SetListener({});
  ctx.history.Disable();
  delete compareWindow_;
}

CompareWindow* EditHistoryUi::Compare() const {
  return compareWindow_;
}

// Every event ends in Sync, so the stack, the item texts and their enabled state follow the core.
void EditHistoryUi::OnHistoryEvent(HistoryEvent e) {
  switch (e) {
    case HistoryEvent::ImplicitOpened:
      app_.Context().history.CloseImplicitStep();
      break;
    case HistoryEvent::Cleared:
      window_.statusBar()->showMessage(
          app_.Text("新的设置已载入，撤销记录已清除",
                    "A new setting was loaded: the undo history was cleared"),
          kClearedNoticeMs);
      break;
    case HistoryEvent::Changed:
      break;
  }
  Sync();
}

// Rebuilds only on a mismatch. For example, with 3 undo steps and 1 redo step, the stack must hold
// 4 commands and stand at index 3.
void EditHistoryUi::Sync() {
  const UndoHistory& history = app_.Context().history;
  const int undoCount = static_cast<int>(history.UndoCount());
  const int total = undoCount + static_cast<int>(history.RedoCount());
  if (stack_.index() != undoCount || stack_.count() != total) {
    // Rebuild the mirror: one command per step, the index where the core stands.
    muted_ = true;
    stack_.clear();
    for (int n = 0; n < total; ++n) stack_.push(new StepCommand(*this));
    stack_.setIndex(undoCount);
    muted_ = false;
  }
  Relabel();
}

void EditHistoryUi::Relabel() {
  const UndoHistory& history = app_.Context().history;
  const auto undoTopic = history.UndoTopic();
  const auto redoTopic = history.RedoTopic();
  const QString undoWord = app_.Text("撤销", "Undo");
  const QString redoWord = app_.Text("重做", "Redo");
  undo_->setText(undoTopic ? QStringLiteral("%1: %2").arg(undoWord, StepText(*undoTopic))
                           : undoWord);
  redo_->setText(redoTopic ? QStringLiteral("%1: %2").arg(redoWord, StepText(*redoTopic))
                           : redoWord);
  undo_->setEnabled(undoTopic.has_value());
  redo_->setEnabled(redoTopic.has_value());
  // command() returns a const pointer, so const_cast is needed to set the texts QUndoStack keeps
  // for the steps next to the index.
  if (undoTopic && stack_.index() > 0)
    const_cast<QUndoCommand*>(stack_.command(stack_.index() - 1))->setText(StepText(*undoTopic));
  if (redoTopic && stack_.index() < stack_.count())
    const_cast<QUndoCommand*>(stack_.command(stack_.index()))->setText(StepText(*redoTopic));
  compare_->setText(app_.Text("与文件比较…", "Compare with file…"));
}

// For example, a Band topic with band 0 and field Gain gives the bank title followed by the band 1
// gain text. A parameter not found in the table, and Other, fall back to the generic edit text.
QString EditHistoryUi::StepText(const StepTopic& topic) const {
  const auto bankTitle = [this](int bank) {
    const EqBankInfo& info = BankInfo(bank);
    return app_.Text(std::string(info.titleZh).c_str(), std::string(info.titleEn).c_str());
  };
  switch (topic.kind) {
    case StepTopic::Kind::Band: {
      const int n = topic.band + 1;
      QString band;
      switch (topic.field) {
        case StepTopic::BandField::Gain:
          band = app_.Text("频段%1 增益", "band %1 gain").arg(n);
          break;
        case StepTopic::BandField::Frequency:
          band = app_.Text("频段%1 频率", "band %1 frequency").arg(n);
          break;
        case StepTopic::BandField::Q:
          band = app_.Text("频段%1 Q值", "band %1 Q").arg(n);
          break;
        case StepTopic::BandField::Type:
          band = app_.Text("频段%1 类型", "band %1 type").arg(n);
          break;
        case StepTopic::BandField::Several:
          band = app_.Text("频段%1", "band %1").arg(n);
          break;
      }
      return bankTitle(topic.bank) + QLatin1Char(' ') + band;
    }
    case StepTopic::Kind::Bank:
      return bankTitle(topic.bank);
    case StepTopic::Kind::Parameter:
      if (const ParamRow* row = FindParam(topic.key))
        return QString::fromStdString(DisplayName(*row, app_.Language()));
      break;
    case StepTopic::Kind::Room:
      return app_.Text("环绕声场", "surround room");
    case StepTopic::Kind::Other:
      break;
  }
  return app_.Text("编辑", "edit");
}

// Ends the gesture only once: the queued call after a release and any earlier direct call both
// pass through here, and the later one finds endPending_ false.
void EditHistoryUi::EndMouseGesture() {
  if (!endPending_) return;
  endPending_ = false;
  app_.Context().history.EndGesture();
}

// Closes the gesture left by the click and brings the stack in line with the core before moving
// it.
void EditHistoryUi::Undo() {
  EndMouseGesture();  // the click on the menu item itself
  Sync();
  if (stack_.canUndo()) stack_.undo();
  Relabel();  // at once: the next shortcut must find the items in their new state
}

void EditHistoryUi::Redo() {
  EndMouseGesture();
  Sync();
  if (stack_.canRedo()) stack_.redo();
  Relabel();
}

// The window, and a visible compare window, are refreshed only when the core carried out the step.
void EditHistoryUi::Replay(bool undo) {
  DspContext& ctx = app_.Context();
  if (undo ? UndoEdit(ctx) : RedoEdit(ctx)) {
    window_.RefreshAll();
    if (compareWindow_ && compareWindow_->isVisible()) compareWindow_->Refresh();
  }
  // A refused replay (a gesture still open) leaves the stack one off: put it right.
  QMetaObject::invokeMethod(
      this, [this] { Sync(); }, Qt::QueuedConnection);
}

// The compare window is made on first use. If the user cancels the file choice and the window is
// not on screen, it is deleted.
void EditHistoryUi::OpenCompare() {
  EndMouseGesture();
  if (!compareWindow_) compareWindow_ = new CompareWindow(window_, app_);
  if (!compareWindow_->ChooseFile()) {
    if (!compareWindow_->isVisible()) delete compareWindow_;
    return;
  }
  compareWindow_->show();
  compareWindow_->raise();
}

// Never consumes an event. A press opens a gesture unless one is already open, and it first closes
// the gesture still pending from the last release, so the two do not merge.
bool EditHistoryUi::eventFilter(QObject* watched, QEvent* event) {
  UndoHistory& history = app_.Context().history;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (!mouseGesture_) {
        EndMouseGesture();
        mouseGesture_ = true;
        history.BeginGesture();
      }
      break;
    case QEvent::MouseButtonRelease:
      // Only the release of the last held button ends the gesture; releasing one of two buttons
      // keeps it open.
      if (mouseGesture_ && static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) {
        // What the release itself writes (a click, a slider's last value) belongs to the step.
        mouseGesture_ = false;
        endPending_ = true;
        QMetaObject::invokeMethod(
            this, [this] { EndMouseGesture(); }, Qt::QueuedConnection);
      }
      break;
    case QEvent::Wheel:
    case QEvent::KeyPress:
      // The merge key applies only while this event is handled. The queued reset clears it
      // afterwards, so a later edit without a key does not merge.
      history.SetNextMergeKey(NotchKey(watched).toStdString());
      QMetaObject::invokeMethod(
          this, [this] { app_.Context().history.SetNextMergeKey({}); }, Qt::QueuedConnection);
      break;
    default:
      break;
  }
  return false;
}

}  // namespace dsp::gui
