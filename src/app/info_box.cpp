/*
 * Builds the timed information box and fills it on each Show call. The close button and the
 * single-shot timer both end in close(), and with delete-on-close that also destroys the box, so
 * any plain pointer a caller keeps to it dangles once it closes.
 */
#include "app/info_box.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/texts.h"
#include "widgets/pixel_font.h"

namespace dsp::gui {

InfoBox::InfoBox(QWidget* parent) : QDialog(parent) {
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  PaintDialogBackground(this);
  text_ = new QLabel(this);
  text_->setFont(PixelSizedFont(QString::fromUtf8("宋体"), 18, QFont::Medium));
  text_->setAlignment(Qt::AlignCenter);
  text_->setWordWrap(true);
  text_->setMinimumWidth(320);
  close_ = new QPushButton(this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addWidget(close_, 0, Qt::AlignHCenter);
  connect(close_, &QPushButton::clicked, this, &QDialog::close);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &QDialog::close);
}

// Title and button text are set on every call, so a box shown again after a language switch uses
// the new language. start() on a running single-shot timer restarts it, giving the new text its
// full ms.
void InfoBox::Show(const QString& text, int ms, int language) {
  setWindowTitle(Pick(language, "信息", "Information"));
  close_->setText(Pick(language, "关闭", "Close"));
  text_->setText(text);
  show();
  raise();
  timer_.start(ms);
}

QString InfoBox::Text() const {
  return text_->text();
}

// Autofill is what makes the palette's Window colour get painted behind the widget; the colour
// alone would not show.
void PaintDialogBackground(QWidget* w) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, kDialogBackground);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

}  // namespace dsp::gui
