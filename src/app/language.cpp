// Switching the language: the ribbon's code texts, then every open window from the dialog table.
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

#include "app/console_app.h"
#include "app/console_page.h"
#include "app/edit_history_ui.h"
#include "app/main_window.h"
#include "app/strip_slider.h"
#include "app/user_dialogs.h"
#include "protocol/context.h"
#include "protocol/param_keys.h"
#include "widgets/table_range.h"

namespace dsp::gui {

namespace {
struct TextPair {
  const char* chinese;
  const char* english;
};
constexpr std::array<TextPair, kCommandButtons> kCommandTexts{{
    {"网络连接", "Connect IP"},
    {"特色功能", "Features"},
    {"机器复位", "Reset"},
    {"遥控学习", "Remote control"},
    {"输入源", "Input Source"},
    {"中/EN", "中/EN"},
    {"关于", "About"},
}};
}  // namespace

void MainWindow::RelabelRibbon() {
  ConsoleRibbon& r = *ribbon_;
  const int lang = app_.Language();
  r.tabs->setTabText(kInput, Pick(lang, "输入控制", "Input"));
  r.tabs->setTabText(kOutput, Pick(lang, "输出调节", "Output"));
  DspContext& ctx = app_.Context();
  for (auto& c : r.categories) {
    for (int s = 0; s < kLevelStrips; ++s) {
      c.panels[s]->setTitle(Pick(lang, kStrips[s].chinesePanel, kStrips[s].englishPanel));
      c.mutes[s]->setText(Pick(lang, "静音", "Mute"));
    }
    c.pitch->setToolTip(Pick(lang, "音乐变调：-5 到 +5 个半音", "Music pitch: -5 to +5 semitones"));
    c.panels[6]->setTitle(Pick(lang, "调用", "Load"));
    c.panels[7]->setTitle(Pick(lang, "保存", "Save"));
    c.loadMode->setText(Pick(lang, "载入模式", "LoadMode"));
    c.saveMode->setText(Pick(lang, "保存模式", "SaveMode"));
    c.loadFile->setText(Pick(lang, "载入文件", "LoadFile"));
    c.saveFile->setText(Pick(lang, "保存文件", "SaveFile"));
  }
  SetPitchTitle(ClampToTable(key::kPitch, ctx.model.ModelInt(key::kPitch)), false);
  for (int s = 0; s < kSliderStrips; ++s) {
    SetStripLabels(s, ClampToTable(kStrips[s].value, ctx.model.ModelInt(kStrips[s].value)), true);
  }
  for (int b = 0; b < kCommandButtons; ++b) {
    r.commands[b]->setText(Pick(lang, kCommandTexts[b].chinese, kCommandTexts[b].english));
  }
  r.openAction->setText(Pick(lang, "打开(&O)", "Open(&O)"));
  r.saveAction->setText(Pick(lang, "保存(&S)", "Save(&S)"));
  r.recentMenu->setTitle(Pick(lang, "最近的文档(Last documents)", "Last documents(最近的文档)"));
  r.simulatorAction->setText(Pick(lang, "连接模拟处理器", "Connect to simulated processor"));
  r.exitAction->setText(Pick(lang, "退出(&X)", "Exit(&X)"));
  r.updateGeometry();
  r.update();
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
