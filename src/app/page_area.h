// The one page shown below the ribbon.
#pragma once

#include <QWidget>

namespace dsp::gui {

class ConsoleApp;
class ConsolePage;

class PageArea final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMinWidth = 1024;
  static constexpr int kMinHeight = 520;

  PageArea(ConsoleApp& app, QWidget* parent);
  // Keeps the current page when it is the one asked for (retargeting the pages that take an
  // argument), otherwise replaces it.
  ConsolePage* ShowPage(int dialogId, int argument);
  ConsolePage* Current() const { return current_; }

 signals:
  void PageChanged();
  // The current page asked for a page (ConsolePage::Navigate); whoever shows pages carries it
  // out, queued, since the asking page may be replaced.
  void PageRequested(int dialogId, int argument);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  ConsoleApp& app_;
  ConsolePage* current_ = nullptr;
};

}  // namespace dsp::gui
