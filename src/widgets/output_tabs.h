// The row of output tabs (controls 1069..1080) that the output, record, compressor, delay and
// surround room pages carry: one tab per output, the surround room tab and three page tabs. Each
// page says which tab is drawn pressed, which tabs it hides and where a tab leads. The output tabs
// name the output they open in the console's language ("通道3" / "CH 3"), whatever a page's
// language table says for them.
#pragma once

#include <QWidget>
#include <array>
#include <functional>

class QPushButton;

namespace dsp::gui {

// A child whose text the console writes itself (a tab naming the output it opens): the language
// table's entry for its id is not applied.
inline constexpr const char* kOwnTextProperty = "ownText";

class OutputTabRow final : public QWidget {
  Q_OBJECT
 public:
  // Tabs of outputs 0..7, in output order.
  static constexpr std::array<int, 8> kOutputTabs = {1069, 1072, 1070, 1071,
                                                     1076, 1077, 1078, 1079};
  static constexpr int kLocationTab = 1073;    // the surround room page
  static constexpr int kRecordTab = 1074;      // the record page
  static constexpr int kCompressorTab = 1075;  // the compressor page
  static constexpr int kDelayTab = 1080;       // the delay page
  static constexpr int kFirstTab = 1069, kLastTab = 1080;

  // Asks for a page, as ConsolePage::Navigate does.
  using Navigator = std::function<void(int dialogId, int argument)>;

  // Every tab starts with its usual destination: the output page for the output tabs, the
  // surround room, delay, record and compressor pages for the others.
  OutputTabRow(Navigator navigate, QWidget* parent);

  // The tab drawn pressed (0: none).
  void SetPressed(int tab);
  int Pressed() const { return pressed_; }
  void SetHidden(int tab, bool hidden);
  // Where a tab leads: a page and its argument, or an action of the page (an empty action makes
  // the tab do nothing).
  void SetDestination(int tab, int dialogId, int argument = 0);
  void SetAction(int tab, std::function<void()> action);

  // The default texts of the language; the page's language table overrides those of the
  // surround room, record and compressor tabs.
  void Relabel(int language);

  QPushButton* Tab(int tab) const;
  // The output of an output tab, -1 for the other tabs.
  static int OutputOfTab(int tab);
  void Click(int tab);

 private:
  static size_t Slot(int tab) { return static_cast<size_t>(tab - kFirstTab); }

  Navigator navigate_;
  std::array<QPushButton*, kLastTab - kFirstTab + 1> tabs_{};
  std::array<std::function<void()>, kLastTab - kFirstTab + 1> actions_{};
  int pressed_ = 0;
};

}  // namespace dsp::gui
