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

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  ConsoleApp& app_;
  ConsolePage* current_ = nullptr;
};

}  // namespace dsp::gui
