/*
 * A modal dialog with a label and a progress bar that starts as a marquee. A single-shot guard
 * timer rejects it and sets guardFired_. Cancel stops the guard first, so an ordinary close is
 * never taken for a timeout.
 */
#include "app/sync_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/texts.h"

namespace dsp::gui {

CSynDlg::CSynDlg(QWidget* parent, const QString& text, int language,
                 std::chrono::milliseconds guard)
    : QDialog(parent) {
  setModal(true);
  PaintDialogBackground(this);
  setWindowTitle(Pick(language, "同步过程", "Synchronize"));
  auto* bar = bar_ = new QProgressBar(this);
  bar->setRange(0, 0);  // a marquee: no end is known
  bar->setTextVisible(false);
  bar->setMinimumWidth(360);
  auto* label = label_ = new QLabel(
      text.isEmpty()
          ? Pick(language, "当前正在与机器同步数据,请稍候......", "Please wait a moment……")
          : text,
      this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(bar);
  guard_.setSingleShot(true);
  connect(&guard_, &QTimer::timeout, this, [this] {
    guardFired_ = true;
    reject();
  });
  guard_.start(guard);
}

void CSynDlg::SetProgress(int done, int total, const QString& text) {
  // A total of 0 would make the range 0..0, which is the marquee again; done 3 of total 0 shows 1
  // of 1.
  bar_->setRange(0, std::max(total, 1));
  bar_->setValue(std::clamp(done, 0, std::max(total, 1)));
  label_->setText(text);
}

void CSynDlg::OfferCancel(const QString& label, std::function<void()> onCancel) {
  onCancel_ = std::move(onCancel);
  if (!cancel_) {
    cancel_ = new QPushButton(this);
    layout()->addWidget(cancel_);
    layout()->setAlignment(cancel_, Qt::AlignRight);
    connect(cancel_, &QPushButton::clicked, this, [this] {
      // Stays disabled until the next OfferCancel, so repeated clicks pass on only one request.
      cancel_->setEnabled(false);
      if (onCancel_) onCancel_();
    });
  }
  cancel_->setText(label);
  cancel_->setEnabled(true);
}

void CSynDlg::keyPressEvent(QKeyEvent* e) {
  // With a Cancel button present, Escape never closes the dialog by itself; it only clicks the
  // button when the button is enabled.
  if (cancel_ && e->key() == Qt::Key_Escape) {
    if (cancel_->isEnabled()) cancel_->click();
    return;
  }
  QDialog::keyPressEvent(e);
}

void CSynDlg::Cancel() {
  guard_.stop();
  reject();
}

}  // namespace dsp::gui
