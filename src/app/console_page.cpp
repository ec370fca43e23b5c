/*
 * Keeps a registry from dialog id to page info and factory, filled by PageRegistration objects
 * built before main runs. CreatePage builds a registered page, or a PlaceholderPage showing the
 * class name, id and argument when there is no factory or the factory returns null. ConsolePage
 * holds the app, the dialog id and the argument. Retarget stores a new argument and refreshes,
 * relabelling goes through the app's language table, and the equalizer helpers act only on pages
 * that have an equalizer.
 */
#include "app/console_page.h"

#include <QLabel>
#include <QVBoxLayout>
#include <map>

#include "app/console_app.h"
#include "app/secondary_window.h"
#include "app/texts.h"
#include "widgets/eq_section.h"
#include "widgets/wheel_router.h"

namespace dsp::gui {

namespace {

struct Registered {
  PageInfo info;
  PageFactory factory;
};
// A function-local static is built on first use, so registrations from static objects in other
// files find the map whatever order static initialisation runs in.
std::map<int, Registered>& Registry() {
  static std::map<int, Registered> registry;  // filled by static objects before main runs
  return registry;
}

// Stands in for a page that has not been built.
class PlaceholderPage final : public ConsolePage {
 public:
  PlaceholderPage(ConsoleApp& app, int id, int argument, QWidget* parent)
      : ConsolePage(app, id, argument, parent) {
    PaintDialogBackground(this);
    label_ = new QLabel(this);
    label_->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    // The constructor calls Refresh itself so the label has text before the page is first shown.
    Refresh();
  }
  void AskedAgain(int argument) override { Retarget(argument); }
  void Refresh() override {
    label_->setText(QStringLiteral("%1 (%2)  %3")
                        .arg(PageClassName(DialogId()))
                        .arg(DialogId())
                        .arg(Argument()));
  }

 private:
  QLabel* label_;
};

}  // namespace

ConsolePage::ConsolePage(ConsoleApp& app, int dialogId, int argument, QWidget* parent)
    : QWidget(parent), app_(app), dialogId_(dialogId), argument_(argument) {
  setObjectName(PageClassName(dialogId));
  // The router is parented to the page and is freed with it.
  new WheelRouter(this);
}

UserDialogs& ConsolePage::Dialogs() const {
  return app_.Dialogs();
}

void ConsolePage::Retarget(int argument) {
  argument_ = argument;
  Refresh();
}

void ConsolePage::Relabel() {
  app_.ApplyLanguageTable(this, dialogId_);
}

bool ConsolePage::BypassChecked() const {
  EqualizerSection* eq = Equalizer();
  // False when the page has no equalizer section.
  return eq && eq->BypassChecked();
}

void ConsolePage::ToggleBypass() {
  if (EqualizerSection* eq = Equalizer()) eq->ToggleBypass();
}

void ConsolePage::ResetEqualizer() {
  if (EqualizerSection* eq = Equalizer()) eq->ResetBank();
}

void ConsolePage::Navigate(int dialogId, int argument) {
  // Only emits the signal; whatever is connected to it switches the page.
  emit NavigationRequested(dialogId, argument);
}

PageRegistration::PageRegistration(PageInfo info, PageFactory factory) {
  const int id = info.id;
  // A later registration with the same id replaces the earlier one.
  Registry()[id] = {std::move(info), std::move(factory)};
}

ConsolePage* CreatePage(ConsoleApp& app, int dialogId, int argument, QWidget* parent) {
  const auto it = Registry().find(dialogId);
  if (it != Registry().end() && it->second.factory) {
    if (ConsolePage* p = it->second.factory(app, argument, parent)) return p;
  }
  return new PlaceholderPage(app, dialogId, argument, parent);
}

std::vector<PageInfo> RegisteredPages() {
  std::vector<PageInfo> pages;
  // Pages come out in ascending id order, as std::map keeps them.
  for (const auto& [id, r] : Registry()) pages.push_back(r.info);
  return pages;
}

QString PageClassName(int dialogId) {
  const auto it = Registry().find(dialogId);
  // Empty for an unregistered id, so such a page gets an empty object name.
  return it == Registry().end() ? QString() : QString::fromLatin1(it->second.info.className);
}

QString PageCaption(int dialogId, int language) {
  const auto it = Registry().find(dialogId);
  if (it == Registry().end()) return {};
  return Pick(language, it->second.info.captionZh, it->second.info.captionEn);
}

std::vector<int> LabelledDialogIds() {
  std::vector<int> ids;
  for (const auto& [id, r] : Registry()) ids.push_back(id);
  // Registered page ids come first, then one id for each tool window kind, in kind order.
  for (int k = 0; k < kSecondaryKinds; ++k) ids.push_back(SecondaryDialogId(SecondaryKind(k)));
  return ids;
}

}  // namespace dsp::gui
