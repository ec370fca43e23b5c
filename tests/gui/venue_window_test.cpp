// The venue window against two simulated processors on loopback addresses and one address that
// refuses: status per room, sending the console's setting to the chosen rooms after a question
// that names them, comparing, and connecting the console to a room by double-click.
#include "venue/ui/venue_window.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>
#include <fstream>

#include "app/console_ribbon.h"
#include "app/main_window.h"
#include "gui_test_support.h"
#include "protocol/param_keys.h"
#include "protocol/write_path.h"
#include "sim/net_server.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

namespace {

// A single slot, because each step relies on the rows, selection and results that the step before
// it left in the window.
class VenueWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void StatusSendCompareAndConnect();
};

// Returns an empty string when the cell has no item, so a comparison fails with a readable value
// instead of dereferencing null.
QString Cell(const QTableWidget* t, int row, int column) {
  const QTableWidgetItem* item = t->item(row, column);
  return item ? item->text() : QString();
}

// Waits up to 60 s for the next JobFinished while running the event loop. It returns false on
// timeout, which the callers' QVERIFY turns into a failure.
bool WaitJob(VenueWindow* w) {
  QSignalSpy spy(w, &VenueWindow::JobFinished);
  return spy.wait(60000);
}

void VenueWindowTest::StatusSendCompareAndConnect() {
  dspsim::SimProcessor simA, simB;
  // Two simulated processors on separate loopback addresses. A Start result of 0 counts as
  // success, and Port() gives the port each one listens on.
  dspsim::SimNetServer serverA(simA, {.bindAddress = "127.0.0.2"});
  dspsim::SimNetServer serverB(simB, {.bindAddress = "127.0.0.3"});
  QCOMPARE(serverA.Start(), 0);
  QCOMPARE(serverB.Start(), 0);
  ConnectedConsole c(kEnglish);
  const QString venue = c.dir.filePath(QStringLiteral("house.txt"));
  {
    std::ofstream out(venue.toStdString());
    out << "Lobby 127.0.0.2:" << serverA.Port() << "\n包厢 2 127.0.0.3:" << serverB.Port()
        << "\n包厢 9 127.0.0.4:1\n";
  }

  auto* action = c.window->findChild<QAction*>(QStringLiteral("venueAction"));
  QVERIFY(action);
  QVERIFY(RibbonProbe::AppMenu(*c.window)->actions().contains(action));
  QCOMPARE(action->text(), QStringLiteral("Venue…"));
  action->trigger();
  auto* w = c.window->findChild<VenueWindow*>(QStringLiteral("VenueWindow"));
  QVERIFY(w);
  QVERIFY(w->isVisible());
  QCOMPARE(w->windowTitle(), QStringLiteral("Venue"));
  w->SetProgram(QStringLiteral(DSP_BINARY_DIR "/bin/dspctl"));

  QVERIFY(w->OpenVenue(venue));
  QVERIFY(w->Running());
  // The main window goes on while the rooms are asked.
  QVERIFY(c.window->isEnabled());
  // Rows follow the file's order, which is why rows 0 and 1 are the two simulators and row 2 is
  // the refusing address.
  QVERIFY(WaitJob(w));
  QTableWidget* t = w->Rooms();
  QCOMPARE(t->rowCount(), 3);
  QCOMPARE(Cell(t, 0, VenueWindow::kRoom), QStringLiteral("Lobby"));
  QCOMPARE(Cell(t, 1, VenueWindow::kRoom), QStringLiteral("包厢 2"));
  for (int row : {0, 1}) {
    QCOMPARE(Cell(t, row, VenueWindow::kState), QStringLiteral("online"));
    QCOMPARE(Cell(t, row, VenueWindow::kModel), QStringLiteral("QM482"));
    QCOMPARE(Cell(t, row, VenueWindow::kMode), QStringLiteral("M1"));
  }
  QVERIFY2(Cell(t, 2, VenueWindow::kState).startsWith(QStringLiteral("unreachable (")),
           qPrintable(Cell(t, 2, VenueWindow::kState)));

  // The console's own setting differs from both rooms in one parameter.
  SetParameter(c.ctx, key::kMicVolume, 37);
  // Row 0 is selected first. Switching to MultiSelection before selecting row 1 adds row 1 instead
  // of replacing row 0, so both rooms are compared.
  t->clearSelection();
  t->selectRow(0);
  t->setSelectionMode(QAbstractItemView::MultiSelection);
  t->selectRow(1);
  w->CompareSelected();
  QVERIFY(WaitJob(w));
  // The one difference in each room is the microphone volume set to 37 just above.
  QCOMPARE(Cell(t, 0, VenueWindow::kResult), QStringLiteral("1 settings differ"));
  QCOMPARE(Cell(t, 1, VenueWindow::kResult), QStringLiteral("1 settings differ"));

  // Declined: nothing is sent.
  c.dialogs.answers = {Answer::No};
  // With No as the answer, the question is asked once and no job starts. Its text lists the
  // selected room names joined by a comma and a blank.
  w->SendCurrentSetting();
  QVERIFY(!w->Running());
  QCOMPARE(c.dialogs.questions.size(), size_t{1});
  QVERIFY2(c.dialogs.questions[0].text.contains(QStringLiteral("Lobby, 包厢 2")),
           qPrintable(c.dialogs.questions[0].text));
  c.dialogs.answers = {Answer::Yes};
  w->SendCurrentSetting();
  QVERIFY(WaitJob(w));
  QCOMPARE(Cell(t, 0, VenueWindow::kResult), QStringLiteral("sent"));
  // After the send, both simulators hold equal images, so a new comparison reports room 1 as
  // matching.
  QVERIFY(simB.Image() == simA.Image());
  w->CompareSelected();
  QVERIFY(WaitJob(w));
  QCOMPARE(Cell(t, 1, VenueWindow::kResult), QStringLiteral("same as the current setting"));

  // Double-click: the console connects to that room's address.
  w->ConnectRoom(1);
  // The backend records the connection as a string carrying serverB's port. The wait allows up to
  // 10 s.
  QTRY_VERIFY_WITH_TIMEOUT(
      c.backend.Called("ConnectNetwork 127.0.0.3:" + std::to_string(serverB.Port())), 10000);
  // The window is closed before the servers stop.
  w->close();
  serverA.Stop();
  serverB.Stop();
}

}  // namespace

DSP_GUI_TEST(VenueWindowTest, "venue_window_test");
#include "venue_window_test.moc"
