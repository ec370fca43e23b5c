// The equalizer of a page: the large panel with the band list and band editor beside it, the
// bank it shows and the key that bypasses it. It carries out the status bar's Bypass and Reset EQ
// for every page that has an equalizer; a page whose equalizer stands for several outputs (the
// output page and its linked outputs) replaces the bypass write, the bank reset and the band
// write through the hooks.
#pragma once

#include <QWidget>
#include <functional>

#include "protocol/param_table.h"
#include "widgets/band_editor.h"

namespace dsp {
class DspContext;
}

namespace dsp::gui {

class CEqPanel;

class EqualizerSection final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPanelId = 1040;  // control id of the panel in every page's template
  static constexpr int kEditorWidth = 290;

  // Writes the bypass value (0 or 1); the default writes the section's bypass key.
  using BypassWriter = std::function<void(int value)>;
  // Resets the bank shown; the default resets it to its default bands.
  using BankResetter = std::function<void()>;

  EqualizerSection(DspContext& ctx, QWidget* parent);

  // Shows a bank: a band list of `rows` rows, its bypass key, the bands from the filter memory.
  void Show(int bank, ParamKey bypassKey, int rows);
  // Drops the band selection and reads the bank again.
  void Reload();
  int Bank() const { return bank_; }
  ParamKey BypassKey() const { return bypassKey_; }

  void SetLanguage(int language);
  void SetListColors(const QColor& text, const QColor& background);
  void SetBypassWriter(BypassWriter writer) { bypassWriter_ = std::move(writer); }
  void SetBankResetter(BankResetter resetter) { resetter_ = std::move(resetter); }
  void SetBandWriter(BandEditor::BandWriter writer);

  // The status bar's Bypass: the state is the bypass key's model value (the panel's display
  // follows it); a toggle writes 1 when it is 0, else 0.
  bool BypassChecked() const;
  void ToggleBypass();
  // The status bar's Reset EQ (after its question): deselect, reset, read the bank again.
  void ResetBank();

  CEqPanel* Panel() const { return panel_; }
  BandEditor* Editor() const { return editor_; }

 signals:
  // A bank was shown or read again, so its bypass state may differ from what the status bar shows.
  void BankShown();

 private:
  void UpdateBypassDisplay() const;

  DspContext& ctx_;
  CEqPanel* panel_;
  BandEditor* editor_;
  int bank_ = 0;
  ParamKey bypassKey_{};
  BypassWriter bypassWriter_;
  BankResetter resetter_;
};

}  // namespace dsp::gui
