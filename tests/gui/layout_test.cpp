// Every window and page at its smallest size, in both languages: nothing overlaps, nothing runs
// outside its parent, every text fits. Pages come from the page ids the console knows and tool
// windows from their kinds, so windows added later are checked without a change here.
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSlider>
#include <QTableWidget>
#include <QtTest>

#include "app/about_box.h"
#include "app/console_page.h"
#include "app/info_box.h"
#include "app/main_window.h"
#include "app/sync_dialog.h"
#include "eq/filter_file.h"
#include "eq/filter_fit.h"
#include "gui_test_support.h"
#include "layout_check.h"
#include "pages/music_page.h"
#include "panel_test_support.h"
#include "tool_test_support.h"
#include "widgets/band_editor.h"
#include "widgets/eq_panel.h"
#include "widgets/filter_import_window.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

namespace {

constexpr QSize kMainMinimum{1040, 700};
// The smallest window and the most common laptop screen.
const QSize kMainSizes[] = {kMainMinimum, {1366, 768}};

// Reviewed faults that are not fixed yet. Every entry says why it is accepted for now; an entry
// that no longer matches anything is reported so the list cannot go stale.
const std::vector<KnownLayoutFault> kKnown{};

std::vector<int> PageIds() {
  std::vector<int> ids;
  for (int id = 1; id < 1000; ++id) {
    if (!PageClassName(id).isEmpty()) ids.push_back(id);
  }
  return ids;
}

QString LanguageName(int language) {
  return language == kEnglish ? QStringLiteral("en") : QStringLiteral("zh");
}

QByteArray SizeName(QSize size) {
  return QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
}

// Picks the page's second band on its equalizer panel, so the band editor takes the list's place.
bool PickBand(ConsolePage* page) {
  auto* panel = page->findChild<CEqPanel*>();
  auto* editor = page->findChild<BandEditor*>();
  if (!panel || !editor || !panel->isVisible()) return false;
  const QPointF at(CEqPanel::kPlotLeft + panel->Band(1).handleX,
                   CEqPanel::kPlotTop + panel->Band(1).handleY);
  Press(panel, Qt::LeftButton, at);
  Release(panel, Qt::LeftButton, at);
  QApplication::processEvents();
  return editor->EditorShown();
}

// A connected console in the given language with the window shown at its minimum size.
struct Console {
  explicit Console(int language) {
    f.settings->SetLanguage(language);
    window = &f.Start();
    f.backend.usbPresent = true;
    f.backend.ConnectUsb();
    f.ctx.identity.Set(
        {20, "QM482", "2019-05-01", "2019-06-02", {0x55, 0x26, 0x38, 0x01, 0x10, 0}});
  }
  ConsoleFixture f;
  MainWindow* window = nullptr;
};

void Verify(const QStringList& faults, std::vector<QString>& used) {
  const QStringList unexpected = Unexpected(faults, kKnown);
  for (const QString& f : faults) {
    if (!unexpected.contains(f)) used.push_back(f);
  }
  for (const QString& f : unexpected) qWarning().noquote() << f;
  QVERIFY2(unexpected.isEmpty(),
           qPrintable(QStringLiteral("%1 layout faults, listed above").arg(unexpected.size())));
}

}  // namespace

class LayoutTest : public QObject {
  Q_OBJECT
  std::vector<QString> matchedKnown_;

 private slots:
  void EveryPageInTheMainWindow_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("view");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QSize>("size");
    for (int language : {kChinese, kEnglish}) {
      for (int id : PageIds()) {
        const int views = id == page::kMusic ? 3 : 1;
        for (int view = 0; view < views; ++view) {
          // The microphone page shows two or four microphone ports, after the model.
          for (const char* model : {"QM482", "KX07"}) {
            if (id != page::kMusic && QByteArray(model) != "QM482") continue;
            for (QSize size : kMainSizes) {
              QTest::addRow("%s %s view %d %s %s", qPrintable(LanguageName(language)),
                            qPrintable(PageClassName(id)), view, model, SizeName(size).constData())
                  << language << id << view << QString::fromLatin1(model) << size;
            }
          }
        }
      }
    }
  }
  void EveryPageInTheMainWindow() {
    QFETCH(int, language);
    QFETCH(int, page);
    QFETCH(int, view);
    QFETCH(QString, model);
    QFETCH(QSize, size);
    Console c(language);
    c.f.ctx.identity.Update([&](Identity& id) { id.modelName = model.toStdString(); });
    ConsolePage* p = c.window->ShowPage(page, 0);
    QVERIFY(p);
    if (auto* music = qobject_cast<CDialogMusic*>(p)) music->SetView(view);
    QCOMPARE(c.window->minimumSize(), kMainMinimum);
    Verify(LayoutFaultsAtMinimum(c.window, size), matchedKnown_);
    if (QTest::currentTestFailed()) return;
    // With a band picked the editor stands where the list was.
    if (PickBand(p)) Verify(LayoutFaults(c.window), matchedKnown_);
  }

  // Picking a row of the microphone page's effect list changes the slider and its texts only:
  // no other control of the page moves or changes size.
  void EffectRowsKeepThePageStill_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QSize>("size");
    for (int language : {kChinese, kEnglish})
      for (QSize size : kMainSizes)
        QTest::addRow("%s %s", qPrintable(LanguageName(language)), SizeName(size).constData())
            << language << size;
  }
  void EffectRowsKeepThePageStill() {
    QFETCH(int, language);
    QFETCH(QSize, size);
    Console c(language);
    auto* p = qobject_cast<CDialogMusic*>(c.window->ShowPage(page::kMusic, 0));
    QVERIFY(p);
    QVERIFY(LayoutFaultsAtMinimum(c.window, size).isEmpty());
    QTableWidget* list = p->EffectList();
    QCOMPARE(list->rowCount(), 9);
    const GeometryMap before = Geometries(p);
    for (int row = list->rowCount() - 1; row >= 0; --row) {
      QTableWidgetItem* item = list->item(row, 1);
      list->scrollToItem(item);
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
      QCOMPARE(p->RowName()->text(), item->text());
      if (QLayout* l = p->layout()) l->activate();
      QApplication::processEvents();
      const QStringList changes = GeometryChanges(before, Geometries(p));
      QVERIFY2(changes.isEmpty(), qPrintable(QStringLiteral("row %1: ").arg(row + 1) +
                                             changes.join(QLatin1Char('\n'))));
    }
  }

  void EveryToolWindow_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("kind");
    for (int language : {kChinese, kEnglish}) {
      for (int kind = 0; kind < kSecondaryKinds; ++kind) {
        QTest::addRow("%s %s", qPrintable(LanguageName(language)),
                      qPrintable(SecondaryClassName(static_cast<SecondaryKind>(kind))))
            << language << kind;
      }
    }
  }
  void EveryToolWindow() {
    QFETCH(int, language);
    QFETCH(int, kind);
    Console c(language);
    SecondaryWindow* w = c.f.app->OpenSecondary(static_cast<SecondaryKind>(kind));
    QVERIFY(w);
    Verify(LayoutFaultsAtMinimum(w), matchedKnown_);
  }

  void SmallWindows_data() {
    QTest::addColumn<int>("language");
    QTest::newRow("zh") << kChinese;
    QTest::newRow("en") << kEnglish;
  }
  void SmallWindows() {
    QFETCH(int, language);
    Console c(language);
    c.f.app->Shared().hardwareCodes = {1, 2, 1, 1, 2, 4};
    CAboutDlg about(*c.f.app, c.window);
    Verify(LayoutFaultsAtMinimum(&about), matchedKnown_);
    InfoBox info(c.window);
    info.Show(QString::fromUtf8(language == kEnglish ? "Mode M1 loaded." : "已调入模式 M1。"),
              60000, language);
    Verify(LayoutFaultsAtMinimum(&info), matchedKnown_);
    CSynDlg sync(c.window, QString(), language, std::chrono::minutes(1));
    Verify(LayoutFaultsAtMinimum(&sync), matchedKnown_);
    const FilterFileResult file = ParseFilterFile(
        "Preamp: -6.2 dB\nFilter 1: ON PK Fc 105 Hz Gain -4.5 dB Q 1.41\n"
        "Filter 2: ON LSC Fc 60 Hz Gain 3.0 dB Q 0.70\nFilter 3: ON HSC Fc 8000 Hz Gain -2.0 dB Q "
        "0.70\n");
    QVERIFY(file.Ok());
    FilterImportWindow import(FitFilterFile(file.file, 0), QStringLiteral("living room.txt"),
                              language, c.window);
    Verify(LayoutFaultsAtMinimum(&import), matchedKnown_);
  }

  // The check itself: a window with its address field drawn over its label, a cut text and a
  // control outside its window are each found.
  void FindsPlantedFaults() {
    QWidget w;
    w.setFixedSize(200, 100);
    auto* label = new QLabel(QStringLiteral("Address:"), &w);
    label->setGeometry(10, 10, 100, 20);
    auto* edit = new QLineEdit(&w);
    edit->setGeometry(60, 10, 100, 20);
    QCOMPARE(LayoutFaultsAtMinimum(&w).size(), 1);
    edit->setGeometry(115, 10, 80, 20);
    QVERIFY(LayoutFaults(&w).isEmpty());
    label->resize(20, 20);
    QCOMPARE(LayoutFaults(&w).size(), 1);
    label->resize(100, 20);
    auto* box = new QCheckBox(QStringLiteral("A long check box text"), &w);
    box->setGeometry(10, 40, 60, 20);
    box->show();
    QCOMPARE(LayoutFaults(&w).size(), 1);
    box->setGeometry(10, 40, 180, 20);
    QVERIFY(LayoutFaults(&w).isEmpty());
    box->move(150, 90);
    QCOMPARE(LayoutFaults(&w).size(), 1);

    // A slider too short to set a value with, and a list whose last visible row is cut.
    QWidget v;
    v.setFixedSize(300, 200);
    auto* slider = new QSlider(Qt::Horizontal, &v);
    slider->setGeometry(10, 10, 36, 20);
    auto* list = new QTableWidget(15, 2, &v);
    list->verticalHeader()->setDefaultSectionSize(20);
    list->setGeometry(100, 10, 150, 150);
    v.show();
    QApplication::processEvents();
    list->resize(150, list->height() - list->viewport()->height() % 20 + 7);
    QCOMPARE(LayoutFaults(&v).size(), 2);
    slider->resize(80, 20);
    list->resize(150, list->height() - 7);
    QVERIFY2(LayoutFaults(&v).isEmpty(), qPrintable(LayoutFaults(&v).join('\n')));
  }

  void KnownFaultsStillHappen() {
    for (const KnownLayoutFault& k : kKnown) {
      bool seen = false;
      for (const QString& f : matchedKnown_) {
        seen = seen ||
               (f.contains(QString::fromUtf8(k.where)) && f.contains(QString::fromUtf8(k.what)));
      }
      QVERIFY2(seen, k.reason);
    }
  }
};

DSP_GUI_TEST(LayoutTest, "layout_test");
#include "layout_test.moc"
