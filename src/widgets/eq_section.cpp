/*
 * Ties an equalizer panel to its band editor, one bank and one bypass key. Show records the bank
 * and key and rebuilds the editor, then Reload reads the bank. The bypass state lives in the model
 * value of the bypass key, and the panel's display is brought in line with it after each read,
 * toggle and reload. Optional hooks replace the default bypass write and bank reset.
 */
#include "widgets/eq_section.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QSlider>

#include "app/console_app.h"
#include "app/console_page.h"
#include "eq/eq_banks.h"
#include "protocol/context.h"
#include "protocol/write_path.h"
#include "widgets/eq_panel.h"
#include "widgets/wheel_router.h"

namespace dsp::gui {

EqualizerSection::EqualizerSection(DspContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
  panel_ = new CEqPanel(this);
  panel_->setProperty(kControlIdProperty, kPanelId);
  panel_->setMinimumSize(400, 220);
  // The editor takes the panel by reference, so the panel has to be created first.
  editor_ = new BandEditor(ctx_, *panel_, this);
  editor_->setFixedWidth(kEditorWidth);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(editor_);
  layout->addWidget(panel_, 1);
  // The panel takes turns for its picked band; the editor's sliders are moved like every slider.
  if (WheelRouter* router = WheelRouter::Of(parent))
    router->Add(panel_, [this](int positions) { panel_->WheelSteps(positions); });
}

void EqualizerSection::Show(int bank, ParamKey bypassKey, int rows) {
  bank_ = bank;
  bypassKey_ = bypassKey;
  // The list is rebuilt for the new row count before Reload loads the bands into it.
  editor_->BuildList(rows);
  editor_->SetBypassKey(bypassKey);
  Reload();
}

void EqualizerSection::Reload() {
  editor_->Deselect();
  editor_->LoadBank(bank_);
  UpdateBypassDisplay();
  // The status bar's Bypass shows the bank on screen; it follows without polling.
  emit BankShown();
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

// Reading the state also brings the panel's bypass display in line, so a status bar query corrects
// a display that has drifted.
bool EqualizerSection::BypassChecked() const {
  UpdateBypassDisplay();
  return ctx_.model.ModelInt(bypassKey_) != 0;
}

void EqualizerSection::ToggleBypass() {
  // Any nonzero model value counts as on, so both 1 and 2 toggle to 0, and 0 toggles to 1.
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
  // SetBypass is called only on a change, so repeated queries leave the panel alone.
  if (panel_->Bypass() != on) panel_->SetBypass(on);
}

}  // namespace dsp::gui
