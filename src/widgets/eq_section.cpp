#include "widgets/eq_section.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QSlider>
#include <QWheelEvent>

#include "app/console_app.h"
#include "app/console_page.h"
#include "eq/eq_banks.h"
#include "protocol/context.h"
#include "protocol/write_path.h"
#include "widgets/eq_panel.h"
#include "widgets/wheel_forward.h"

namespace dsp::gui {

EqualizerSection::EqualizerSection(DspContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
  panel_ = new CEqPanel(this);
  panel_->setProperty(kControlIdProperty, kPanelId);
  panel_->setMinimumSize(400, 220);
  editor_ = new BandEditor(ctx_, *panel_, this);
  editor_->setFixedWidth(kEditorWidth);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(editor_);
  layout->addWidget(panel_, 1);
  // The page's other widgets, the list's viewport among them, are made at any time: the filter
  // sits on the application and checks where a turn happens.
  qApp->installEventFilter(this);
}

bool EqualizerSection::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Wheel || forwarding_) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return false;
  QWidget* page = this;
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (qobject_cast<ConsolePage*>(w)) page = w;
  if (widget != page && !page->isAncestorOf(widget)) return false;
  // The window's focus widget, not the application's: a page is driven while its window is not
  // the active one too (tests, a tool window in front).
  QWidget* focus = window()->focusWidget();
  auto* wheel = static_cast<QWheelEvent*>(event);
  if (focus == panel_) {
    if (watched == panel_) return false;
    forwarding_ = true;
    ForwardWheel(panel_, *wheel);
    forwarding_ = false;
    return true;
  }
  auto* slider = qobject_cast<QSlider*>(focus);
  if (!slider || !editor_->OwnsSlider(slider)) return false;
  // One position a notch, whatever the platform's lines-per-notch setting says.
  wheelRest_ += wheel->angleDelta().y();
  const int notches = wheelRest_ / QWheelEvent::DefaultDeltasPerStep;
  wheelRest_ -= notches * QWheelEvent::DefaultDeltasPerStep;
  if (notches != 0) slider->setValue(slider->value() + notches * slider->singleStep());
  return true;
}

void EqualizerSection::Show(int bank, ParamKey bypassKey, int rows) {
  bank_ = bank;
  bypassKey_ = bypassKey;
  editor_->BuildList(rows);
  editor_->SetBypassKey(bypassKey);
  Reload();
}

void EqualizerSection::Reload() {
  editor_->Deselect();
  editor_->LoadBank(bank_);
}

void EqualizerSection::SetLanguage(int language) {
  editor_->SetLanguage(language);
}

void EqualizerSection::SetListColors(const QColor& text, const QColor& background) {
  editor_->SetListColors(text, background);
}

void EqualizerSection::SetBandWriter(BandEditor::BandWriter writer) {
  editor_->SetBandWriter(std::move(writer));
}

bool EqualizerSection::BypassChecked() const {
  UpdateBypassDisplay();
  return ctx_.model.ModelInt(bypassKey_) != 0;
}

void EqualizerSection::ToggleBypass() {
  const int value = ctx_.model.ModelInt(bypassKey_) == 0 ? 1 : 0;
  if (bypassWriter_) {
    bypassWriter_(value);
  } else {
    SetParameter(ctx_, bypassKey_, value);
  }
  UpdateBypassDisplay();
}

void EqualizerSection::ResetBank() {
  editor_->Deselect();
  if (resetter_) {
    resetter_();
  } else {
    ResetEqBank(ctx_, bank_);
  }
  Reload();
}

void EqualizerSection::UpdateBypassDisplay() const {
  const bool on = ctx_.model.ModelInt(bypassKey_) != 0;
  if (panel_->Bypass() != on) panel_->SetBypass(on);
}

}  // namespace dsp::gui
