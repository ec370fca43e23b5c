// Controls whose meaning is not written on them explain themselves in a tooltip, in the console's
// language: the pitch slider, the microphone noise gate ("MNG"), the "Locate" boxes, the machine
// settings' start-up mode list, the remote window's keys and the crossover slope list.
#include <QComboBox>
#include <QLabel>
#include <QtTest>

#include "app/console_app.h"
#include "app/console_ribbon.h"
#include "app/machine_settings_dialog.h"
#include "app/main_window.h"
#include "app/secondary_window.h"
#include "app/strip_slider.h"
#include "gui_test_support.h"
#include "pages/output_page.h"
#include "remote/ui/remote_dialog.h"
#include "widgets/output_tabs.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

namespace {

QWidget* ById(QWidget* root, int id) {
  for (QWidget* w : root->findChildren<QWidget*>())
    if (w->property(kControlIdProperty).toInt() == id) return w;
  return nullptr;
}

// Each control's tooltip in one language, by name.
QMap<QString, QString> Tips(int language) {
  PageRig rig(language);
  QMap<QString, QString> tips;
  MainWindow& w = *rig.window;
  tips["pitch"] = RibbonProbe::Category(w, kInput).pitch->toolTip();
  ConsolePage* music = w.ShowPage(page::kMusic, 0);
  for (int id : {1153, 1052}) tips[QStringLiteral("MNG %1").arg(id)] = ById(music, id)->toolTip();
  ConsolePage* room = w.ShowPage(page::kRoom, 0);
  for (int id : {1231, 1241}) tips[QStringLiteral("Locate %1").arg(id)] = ById(room, id)->toolTip();
  ConsolePage* output = w.ShowPage(page::kOutput, 0);
  tips["slope list"] = qobject_cast<CDialogOutput*>(output)->CrossoverBox()->toolTip();
  SecondaryWindow* settings = rig.f.app->OpenSecondary(SecondaryKind::MachineSettings);
  tips["start mode"] = ById(settings, CSetDlg::kStartMode)->toolTip();
  settings->close();
  SecondaryWindow* remote = rig.f.app->OpenSecondary(SecondaryKind::Remote);
  for (int slot : {1, 25}) {
    QWidget* key = ById(remote, kFirstKeyButton + slot - 1);
    tips[QStringLiteral("remote key %1").arg(slot)] = key ? key->toolTip() : QString();
  }
  remote->close();
  return tips;
}

}  // namespace

class TooltipTest : public QObject {
  Q_OBJECT
 private slots:
  void ExplainedInBothLanguages() {
    const QMap<QString, QString> zh = Tips(kChinese), en = Tips(kEnglish);
    for (const QString& name : zh.keys()) {
      QVERIFY2(!zh[name].isEmpty(), qPrintable(name + " has no Chinese tooltip"));
      QVERIFY2(!en[name].isEmpty(), qPrintable(name + " has no English tooltip"));
      QVERIFY2(zh[name] != en[name], qPrintable(name + " keeps one language"));
      // An English tip is English: no Chinese characters in it.
      for (QChar c : en[name]) QVERIFY2(c.unicode() < 0x2E80, qPrintable(name + ": " + en[name]));
    }
  }
};

DSP_GUI_TEST(TooltipTest, "tooltip_test");
#include "tooltip_test.moc"
