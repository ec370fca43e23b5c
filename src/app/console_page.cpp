#include "app/console_page.h"

#include <QLabel>
#include <QVBoxLayout>
#include <map>

#include "app/console_app.h"
#include "app/texts.h"
#include "widgets/eq_section.h"

namespace dsp::gui {

namespace {

std::map<int, PageFactory>& Registry() {
  static std::map<int, PageFactory> registry;  // filled by static objects before main runs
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
  return eq && eq->BypassChecked();
}

void ConsolePage::ToggleBypass() {
  if (EqualizerSection* eq = Equalizer()) eq->ToggleBypass();
}

void ConsolePage::ResetEqualizer() {
  if (EqualizerSection* eq = Equalizer()) eq->ResetBank();
}

void ConsolePage::Navigate(int dialogId, int argument) {
  emit NavigationRequested(dialogId, argument);
}

PageRegistration::PageRegistration(int dialogId, PageFactory factory) {
  Registry()[dialogId] = std::move(factory);
}

ConsolePage* CreatePage(ConsoleApp& app, int dialogId, int argument, QWidget* parent) {
  const auto it = Registry().find(dialogId);
  if (it != Registry().end() && it->second) {
    if (ConsolePage* p = it->second(app, argument, parent)) return p;
  }
  return new PlaceholderPage(app, dialogId, argument, parent);
}

QString PageClassName(int dialogId) {
  for (const page::PageInfo& p : page::kPages)
    if (p.id == dialogId) return QString::fromLatin1(p.className);
  return {};
}

}  // namespace dsp::gui
