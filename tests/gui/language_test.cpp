// Switching languages at run time with windows open, and the table rules a window relies on.
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "app/console_page.h"
#include "app/main_window.h"
#include "app/secondary_window.h"
#include "gui_test_support.h"
#include "i18n/language_table.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

// A console whose language folder is empty.
struct NoTablesConsole {
  QTemporaryDir dir;
  DspContext ctx;
  SettingsStore settings{dir.filePath("s.ini")};
  ScriptedDialogs dialogs;
  SimBackend backend{ctx};
  ConsoleApp app{ctx, settings, dialogs, backend, LanguageTablesIn(dir.path())};
};

class LanguageTest : public QObject {
  Q_OBJECT
 private slots:
  // Every registered page and tool window has a title or control texts in both shipped tables.
  void EveryLabelledWindowHasTexts() {
    std::string dir;
    QVERIFY(!FindLanguageDirectory(dir, DSP_BINARY_DIR "/bin"));
    const std::vector<int> dialogs = LabelledDialogIds();
    QVERIFY(dialogs.size() >= 14);  // seven pages, seven tool windows
    for (UiLanguage l : {UiLanguage::Chinese, UiLanguage::English}) {
      LanguageTable t;
      QVERIFY(!LoadLanguage(l, dir, t));
      for (int dialog : dialogs)
        QVERIFY2(t.Title(dialog) || !t.Controls(dialog).empty(),
                 qPrintable(QString::number(dialog)));
    }
  }

  void SwitchingRelabelsAnOpenWindow() {
    ConsoleFixture f;
    MainWindow& w = f.Start();
    SecondaryWindow* settings = f.app->OpenSecondary(SecondaryKind::MachineSettings);
    auto* byPower = new QRadioButton(QStringLiteral("template"), settings);
    byPower->setProperty(kControlIdProperty, 1190);
    QCOMPARE(settings->windowTitle(), QString::fromUtf8("机器设置"));
    w.ToggleLanguage();
    QCOMPARE(settings->windowTitle(), QStringLiteral("Machine Set"));
    QCOMPARE(byPower->text(), QStringLiteral("By power"));
    w.ToggleLanguage();
    QCOMPARE(byPower->text(), QString::fromUtf8("随开关机保存"));
    // Opening it again gives the same window, refreshed and labelled.
    QCOMPARE(f.app->OpenSecondary(SecondaryKind::MachineSettings), settings);
  }

  // A key in one table only: switching to the other language keeps the current text.
  void KeyInOneTableKeepsTheCurrentText() {
    ConsoleFixture f;
    f.settings->SetLanguage(kChinese);
    MainWindow& w = f.Start();
    ConsolePage* delay = w.ShowPage(page::kDelay, 0);
    auto* channel6 = new QLabel(QStringLiteral("CH6"), delay);
    channel6->setProperty(kControlIdProperty, 1077);
    delay->Relabel();
    QCOMPARE(channel6->text(), QString::fromUtf8("通道6"));
    w.ToggleLanguage();  // the English table has no IDD333_1077
    QCOMPARE(channel6->text(), QString::fromUtf8("通道6"));
  }

  void InputSourceWindowTakesTheKeysOf512() {
    ConsoleFixture f;
    f.settings->SetLanguage(kEnglish);
    f.Start();
    SecondaryWindow* input = f.app->OpenSecondary(SecondaryKind::InputSource);
    QCOMPARE(input->DialogId(), 512);
    QCOMPARE(input->windowTitle(), QStringLiteral("Source setting"));
  }

  // Qt's own texts follow the language: a question box's buttons and the file dialog's labels.
  void QtStandardTextsFollowTheLanguage() {
    const QString qm = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_zh_CN.qm";
    if (!QFileInfo::exists(qm))
      QSKIP("Qt's Chinese translations are not installed (Debian: qt6-translations-l10n)");
    ConsoleFixture f;
    f.settings->SetLanguage(kEnglish);
    MainWindow& w = f.Start();
    const auto yes = [] {
      QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No);
      return box.button(QDialogButtonBox::Yes)->text();
    };
    QCOMPARE(yes(), QStringLiteral("&Yes"));
    w.ToggleLanguage();
    QCOMPARE(yes(), QString::fromUtf8("是(&Y)"));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"),
             QString::fromUtf8("查找范围："));
    w.ToggleLanguage();
    QCOMPARE(yes(), QStringLiteral("&Yes"));
  }

  void MissingTablesStillSwitchTheCodeTexts() {
    NoTablesConsole c;
    MainWindow& w = c.app.Start(false);
    SecondaryWindow* s = c.app.OpenSecondary(SecondaryKind::Features);
    s->setWindowTitle("kept");
    w.ToggleLanguage();
    QCOMPARE(w.ModeText(), QStringLiteral("Current Mode:M1"));
    QCOMPARE(s->windowTitle(), QStringLiteral("kept"));
  }

  // A broken installation is told once, naming the file that could not be read.
  void MissingTableIsToldOnceNamingTheFile() {
    NoTablesConsole c;
    MainWindow& w = c.app.Start(false);
    QTRY_COMPARE_WITH_TIMEOUT(c.dialogs.messages.size(), size_t{1}, 5000);
    QVERIFY2(c.dialogs.messages[0].text.contains(c.dir.filePath("chinese.ini")),
             qPrintable(c.dialogs.messages[0].text));
    w.ToggleLanguage();
    QCoreApplication::processEvents();  // runs a queued second notice, if there were one
    QCOMPARE(c.dialogs.messages.size(), size_t{1});
  }
};

DSP_GUI_TEST(LanguageTest, "language_test");
#include "language_test.moc"
