// The console's side of the edit history: the Undo and Redo menu items and their shortcuts,
// a QUndoStack that mirrors the core's steps, the gestures (a mouse press to its release is
// one step; wheel notches and key presses on one item run together), and the notice when a new
// setting cleared the history. Also opens the comparison with a preset file.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUndoStack>

#include "protocol/undo_history.h"

class QAction;

namespace dsp::gui {

class ConsoleApp;
class CompareWindow;
class MainWindow;

class EditHistoryUi final : public QObject {
  Q_OBJECT
 public:
  EditHistoryUi(MainWindow& window, ConsoleApp& app);
  ~EditHistoryUi() override;

  QAction* UndoAction() const { return undo_; }
  QAction* RedoAction() const { return redo_; }
  QAction* CompareAction() const { return compare_; }
  const QUndoStack& Stack() const { return stack_; }
  CompareWindow* Compare() const;

  void Undo();
  void Redo();
  void OpenCompare();
  void Relabel();
  // "band 3 gain", "Mic A EQ", a parameter's name.
  QString StepText(const StepTopic& topic) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class StepCommand;
  void OnHistoryEvent(HistoryEvent e);
  void Sync();
  void EndMouseGesture();
  void Replay(bool undo);

  MainWindow& window_;
  ConsoleApp& app_;
  QUndoStack stack_;
  QAction* undo_;
  QAction* redo_;
  QAction* compare_;
  QPointer<CompareWindow> compareWindow_;
  bool muted_ = false;         // the stack is being rebuilt: its commands replay nothing
  bool mouseGesture_ = false;  // a button is down
  bool endPending_ = false;    // released; the gesture ends once the release is handled
};

}  // namespace dsp::gui
