/*
 * Implements UserDialogs with modal QMessageBox and QFileDialog boxes. Each call blocks until the
 * user answers, then turns the button pressed into an Answer, or the chosen path into a string.
 */
#include "app/user_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace dsp::gui {

Answer QtUserDialogs::Ask(QWidget* parent, const QString& caption, const QString& text,
                          bool withCancel) {
  auto buttons = QMessageBox::Yes | QMessageBox::No;
  if (withCancel) buttons |= QMessageBox::Cancel;
  const auto r = QMessageBox::question(parent, caption, text, buttons);
  if (r == QMessageBox::Yes) return Answer::Yes;
  if (r == QMessageBox::No) return Answer::No;
  // Any other result, such as closing the box with Escape or the title bar, counts as Cancel when
  // Cancel was offered and as No otherwise.
  return withCancel ? Answer::Cancel : Answer::No;
}

Answer QtUserDialogs::Choose(QWidget* parent, const QString& caption, const QString& text,
                             const QString& first, const QString& second) {
  QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, parent);
  QPushButton* yes = box.addButton(first, QMessageBox::AcceptRole);
  QPushButton* no = box.addButton(second, QMessageBox::DestructiveRole);
  // Either choice overwrites something: Enter decides nothing.
  box.setDefaultButton(box.addButton(QMessageBox::Cancel));
  // Escape, closing the box and the Cancel button all end as Cancel below, since neither named
  // button was the one clicked.
  box.exec();
  if (box.clickedButton() == yes) return Answer::Yes;
  if (box.clickedButton() == no) return Answer::No;
  return Answer::Cancel;
}

void QtUserDialogs::Message(QWidget* parent, const QString& caption, const QString& text,
                            BoxIcon icon) {
  QMessageBox box(parent);
  box.setWindowTitle(caption);
  box.setText(text);
  switch (icon) {
    case BoxIcon::None:
      box.setIcon(QMessageBox::NoIcon);
      break;
    case BoxIcon::Information:
      box.setIcon(QMessageBox::Information);
      break;
    case BoxIcon::Warning:
      box.setIcon(QMessageBox::Warning);
      break;
    case BoxIcon::Error:
      box.setIcon(QMessageBox::Critical);
      break;
  }
  box.exec();
}

QString QtUserDialogs::OpenFile(QWidget* parent, const QString& filter) {
  // QFileDialog returns an empty string when the user cancels, which callers take as no file
  // chosen.
  return QFileDialog::getOpenFileName(parent, {}, {}, filter);
}

QString QtUserDialogs::SaveFile(QWidget* parent, const QString& defaultName,
                                const QString& defaultSuffix, const QString& filter) {
  QFileDialog dialog(parent, {}, {}, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(defaultSuffix);
  dialog.selectFile(defaultName);
  // A rejected dialog or an empty selection gives an empty string. Otherwise the result is the
  // first selected path, with defaultSuffix added by Qt when the typed name has none.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

}  // namespace dsp::gui
