// Switching the language: the ribbon's code texts, then every open window from the dialog table.
#include <QTimer>

#include "app/console_app.h"
#include "app/console_page.h"
#include "app/edit_history_ui.h"
#include "app/main_window.h"
#include "app/user_dialogs.h"
#include "protocol/context.h"
#include "protocol/param_keys.h"
#include "widgets/table_range.h"

namespace dsp::gui {

void MainWindow::RelabelRibbon() {
  ribbon_->Relabel(app_.Language());
  DspContext& ctx = app_.Context();
  SetPitchTitle(ClampToTable(key::kPitch, ctx.model.ModelInt(key::kPitch)), false);
  for (int s = 0; s < kSliderStrips; ++s) {
    SetStripLabels(s, ClampToTable(kStrips[s].value, ctx.model.ModelInt(kStrips[s].value)), true);
  }
  UpdateCommandStates();
}

void MainWindow::ApplyLanguage() {
  const bool tableLoaded = app_.LoadLanguageTable();
  if (!app_.LoadQtTranslations()) app_.Context().Debug("Qt translations not installed\n");
  RelabelRibbon();  // code texts switch even without a table
  if (history_) history_->Relabel();
  if (!tableLoaded) {
    TellLanguageProblem();
    return;
  }
  app_.RelabelSecondaryWindows();
  if (ConsolePage* p = CurrentPage()) p->Relabel();
}

void MainWindow::TellLanguageProblem() {
  // A broken installation: said once per run, after the window is up, naming what is missing.
  if (languageProblemTold_ || app_.LanguageProblem().isEmpty()) return;
  languageProblemTold_ = true;
  QTimer::singleShot(0, this, [this] {
    app_.Dialogs().Message(
        this, app_.Text("错误", "Error"),
        app_.Text("无法读取窗口文字的语言文件：", "Cannot read the window texts: ") +
            app_.LanguageProblem(),
        BoxIcon::Warning);
  });
}

void MainWindow::ToggleLanguage() {
  app_.SetLanguage(app_.Language() == kEnglish ? kChinese : kEnglish);
  app_.Settings().SetLanguage(app_.Language());
  ApplyLanguage();
}

}  // namespace dsp::gui
