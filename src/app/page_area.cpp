/*
 * Keeps one page child filling the area: ShowPage either retargets the page already shown or
 * deletes it and builds the next through CreatePage, passing its navigation requests on as
 * PageRequested.
 */
#include "app/page_area.h"

#include "app/console_app.h"
#include "app/console_page.h"
#include "app/texts.h"

namespace dsp::gui {

PageArea::PageArea(ConsoleApp& app, QWidget* parent) : QWidget(parent), app_(app) {
  setMinimumSize(kMinWidth, kMinHeight);
  PaintDialogBackground(this);
}

ConsolePage* PageArea::ShowPage(int dialogId, int argument) {
  // When the same dialog is asked for, the page stays and gets the new argument, and PageChanged
  // is not emitted.
  if (current_ && current_->DialogId() == dialogId) {
    current_->AskedAgain(argument);
    return current_;
  }
  if (current_) {
    current_->hide();
    delete current_;
    current_ = nullptr;
  }
  current_ = CreatePage(app_, dialogId, argument, this);
  connect(current_, &ConsolePage::NavigationRequested, this, &PageArea::PageRequested);
  current_->setGeometry(rect());
  current_->show();
  emit PageChanged();
  return current_;
}

void PageArea::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (current_) current_->setGeometry(rect());
}

}  // namespace dsp::gui
