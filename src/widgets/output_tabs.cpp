/*
 * Builds the output page tab row as one checkable button per tab id 1069..1080, stored by Slot(id)
 * = id - kFirstTab. Each click runs the tab's stored action, which by default asks the navigator
 * for a page. The pressed tab changes only through SetPressed, so the page, not the click, decides
 * which tab looks pressed.
 */
#include "widgets/output_tabs.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <algorithm>

#include "app/console_app.h"
#include "app/texts.h"
#include "i18n/dialog_ids.h"

namespace dsp::gui {

OutputTabRow::OutputTabRow(Navigator navigate, QWidget* parent)
    : QWidget(parent), navigate_(std::move(navigate)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  // Shown in output order, then the surround room, delay, record and compressor tabs.
  std::array<int, kLastTab - kFirstTab + 1> order{};
  std::copy(kOutputTabs.begin(), kOutputTabs.end(), order.begin());
  // The first eight entries come from kOutputTabs, and the four page tabs fill indices 8..11 of
  // the twelve.
  order[8] = kLocationTab;
  order[9] = kDelayTab;
  order[10] = kRecordTab;
  order[11] = kCompressorTab;
  for (int id : order) {
    auto* b = new QPushButton(this);
    b->setCheckable(true);
    b->setProperty(kControlIdProperty, id);
    // Some pages' tables name the output tabs after speakers ("Sub" on the tab of output 4,
    // which is not the sub-woofer) or leave them Chinese in English.
    if (OutputOfTab(id) >= 0 || id == kDelayTab) b->setProperty(kOwnTextProperty, true);
    // Slot turns an id into its array index: 1072 is index 3.
    tabs_[Slot(id)] = b;
    layout->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, id] { Click(id); });
  }
  layout->addStretch(1);
  // Output tab i opens the output page with argument i, so tab 1072 (kOutputTabs[1]) opens output
  // 1.
  for (size_t i = 0; i < kOutputTabs.size(); ++i)
    SetDestination(kOutputTabs[i], page::kOutput, static_cast<int>(i));
  SetDestination(kLocationTab, page::kRoom);
  SetDestination(kDelayTab, page::kDelay);
  SetDestination(kRecordTab, page::kRecord);
  SetDestination(kCompressorTab, page::kCompressor);
  // No tab id is 0, so every button starts unchecked.
  SetPressed(0);
}

void OutputTabRow::SetPressed(int tab) {
  pressed_ = tab;
  // Each button is set explicitly, so whichever tab was checked before is cleared.
  for (int id = kFirstTab; id <= kLastTab; ++id) tabs_[Slot(id)]->setChecked(id == tab);
}

void OutputTabRow::SetHidden(int tab, bool hidden) {
  if (QPushButton* b = Tab(tab)) b->setHidden(hidden);
}

void OutputTabRow::SetDestination(int tab, int dialogId, int argument) {
  SetAction(tab, [this, dialogId, argument] {
    if (navigate_) navigate_(dialogId, argument);
  });
}

void OutputTabRow::SetAction(int tab, std::function<void()> action) {
  // Ids outside 1069..1080 are ignored rather than indexing past the array.
  if (tab < kFirstTab || tab > kLastTab) return;
  actions_[Slot(tab)] = std::move(action);
}

void OutputTabRow::Relabel(int language) {
  for (size_t i = 0; i < kOutputTabs.size(); ++i) {
    // One-based label: output index 2 reads "CH 3" or "通道3".
    const QString n = QString::number(i + 1);
    tabs_[Slot(kOutputTabs[i])]->setText(language == kEnglish ? QStringLiteral("CH ") + n
                                                              : QString::fromUtf8("通道") + n);
  }
  tabs_[Slot(kLocationTab)]->setText(Pick(language, "声场定位", "Location"));
  tabs_[Slot(kDelayTab)]->setText(Pick(language, "延时", "Delay"));
  tabs_[Slot(kRecordTab)]->setText(Pick(language, "录音输出", "Record"));
  tabs_[Slot(kCompressorTab)]->setText(Pick(language, "输出压限", "Comp"));
}

QPushButton* OutputTabRow::Tab(int tab) const {
  if (tab < kFirstTab || tab > kLastTab) return nullptr;
  return tabs_[Slot(tab)];
}

int OutputTabRow::OutputOfTab(int tab) {
  const auto it = std::find(kOutputTabs.begin(), kOutputTabs.end(), tab);
  // Returns the position in kOutputTabs: 1070 gives 2, and 1073 gives -1.
  return it == kOutputTabs.end() ? -1 : static_cast<int>(it - kOutputTabs.begin());
}

void OutputTabRow::Click(int tab) {
  if (tab < kFirstTab || tab > kLastTab) return;
  // A click never changes which tab is drawn pressed: the page decides that.
  SetPressed(pressed_);
  // An empty action makes the click do nothing.
  if (const auto& action = actions_[Slot(tab)]) action();
}

}  // namespace dsp::gui
