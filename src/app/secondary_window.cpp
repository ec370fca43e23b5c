/*
 * Maps each SecondaryKind to its dialog id and class name by enum index. Windows are built by
 * factories that static SecondaryRegistration objects store in a per-kind registry. A kind with no
 * factory, or whose factory returns null, gets a placeholder window that shows its class name and
 * dialog id.
 */
#include "app/secondary_window.h"

#include <QLabel>
#include <QVBoxLayout>
#include <array>

#include "app/console_app.h"
#include "app/texts.h"
#include "widgets/wheel_router.h"

namespace dsp::gui {

namespace {

struct KindInfo {
  int dialogId;
  const char* className;
};
// Indexed by the enum's value, so the order of the entries must match SecondaryKind's.
constexpr std::array<KindInfo, kSecondaryKinds> kKinds{{
    {335, "CSetDlg"},
    {512, "CDialogMusicInput"},
    {542, "CDialogMusicInputSet"},
    {373, "CRemoteDlg"},
    {372, "CRemoteStudyDlg"},
    {515, "CloudnessDlg"},
    {521, "CDialogIP"},
}};

std::array<SecondaryFactory, kSecondaryKinds>& Registry() {
  // A function-local static, so registrations made during other files' static initialisation find
  // it constructed whatever the initialisation order.
  static std::array<SecondaryFactory, kSecondaryKinds> registry;  // filled before main runs
  return registry;
}

class PlaceholderWindow final : public SecondaryWindow {
 public:
  PlaceholderWindow(ConsoleApp& app, SecondaryKind kind, QWidget* parent)
      : SecondaryWindow(app, kind, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("%1 (%2)").arg(SecondaryClassName(kind)).arg(DialogId()), this));
    setWindowTitle(SecondaryClassName(kind));
    resize(360, 160);
  }
};

}  // namespace

int SecondaryDialogId(SecondaryKind kind) {
  return kKinds[static_cast<size_t>(kind)].dialogId;
}

QString SecondaryClassName(SecondaryKind kind) {
  return QString::fromLatin1(kKinds[static_cast<size_t>(kind)].className);
}

SecondaryWindow::SecondaryWindow(ConsoleApp& app, SecondaryKind kind, QWidget* parent)
    : QDialog(parent), app_(app), kind_(kind) {
  // A closed window is deleted, not hidden, so any pointer kept to it dangles after close.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setObjectName(SecondaryClassName(kind));
  PaintDialogBackground(this);
  new WheelRouter(this);
}

void SecondaryWindow::Relabel() {
  app_.ApplyLanguageTable(this, DialogId());
}

SecondaryRegistration::SecondaryRegistration(SecondaryKind kind, SecondaryFactory factory) {
  Registry()[static_cast<size_t>(kind)] = std::move(factory);
}

SecondaryWindow* CreateSecondaryWindow(ConsoleApp& app, SecondaryKind kind, QWidget* parent) {
  // An empty factory means the kind was never registered.
  if (const auto& f = Registry()[static_cast<size_t>(kind)]) {
    if (SecondaryWindow* w = f(app, parent)) return w;
  }
  return new PlaceholderWindow(app, kind, parent);
}

}  // namespace dsp::gui
