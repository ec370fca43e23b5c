/*
 * Shows the modal About dialog: product title, model, firmware dates, a command-version flag and
 * the converter chips named from the shared hardware codes, plus a hint and a Peak checkbox. The
 * device lines are filled only while the backend is connected. The module line and the Peak
 * checkbox stay hidden until Ctrl+Shift+F11 is released. The dialog catches that key through an
 * application-wide event filter, installed in the constructor and removed in the destructor.
 */
#include "app/about_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/console_app.h"
#include "app/console_backend.h"
#include "app/link_summary.h"
#include "app/texts.h"
#include "app/tool_window_util.h"
#include "protocol/context.h"

namespace dsp::gui {

namespace {
// A display name in both languages; Pick chooses one by the language setting.
struct ChipName {
  const char* zh;
  const char* en;
};
constexpr ChipName kUnknown{"未知", "Unknown"};
// Indexed by the code the device reports; entries 0 and 5 show Unknown.
constexpr std::array<ChipName, 6> kMicChips{{kUnknown,
                                             {"AK5358", "AK5358"},
                                             {"PCM4202", "PCM4202"},
                                             {"AK5720", "AK5720"},
                                             {"CS5381", "CS5381"},
                                             kUnknown}};
constexpr std::array<ChipName, 4> kMusicChips{
    {kUnknown, {"NONE", "NONE"}, {"PCM4202", "PCM4202"}, {"AK5720", "AK5720"}}};
constexpr std::array<ChipName, 5> kOutputChips{{kUnknown,
                                                {"AK4396", "AK4396"},
                                                {"CS4398", "CS4398"},
                                                {"耳放板", "Headphone amplifier board"},
                                                {"PCM1794", "PCM1794"}}};

template <size_t N>
QString ChipPick(const std::array<ChipName, N>& names, int code, int language) {
  // A code that is negative or not below N falls back to entry 0, e.g. code 7 in the four-entry
  // music table shows Unknown.
  const size_t i = code >= 0 && static_cast<size_t>(code) < N ? static_cast<size_t>(code) : 0;
  return Pick(language, names[i].zh, names[i].en);
}
}  // namespace

QString HardwareName(int position, int code, int language) {
  if (position == 0) return ChipPick(kMicChips, code, language);
  if (position == 1) return ChipPick(kMusicChips, code, language);
  // Every position other than 0 and 1 uses the output table, so positions 2 to 5 share it.
  return ChipPick(kOutputChips, code, language);
}

QString HardwareText(const std::array<int, kHardwareCodes>& codes, int language) {
  const auto name = [&](int position) { return HardwareName(position, codes[position], language); };
  return QStringLiteral("MIC:%1\nMusic:%2\nCH12:%3\nCH34:%4\nCH56:%5\nCH78:%6 ")
      .arg(name(0), name(1), name(2), name(3), name(4), name(5));
}

CAboutDlg::CAboutDlg(ConsoleApp& app, QWidget* parent) : QDialog(parent), app_(app) {
  setModal(true);
  PaintDialogBackground(this);
  setWindowTitle(app_.Text("关于", "About"));
  auto* layout = new QVBoxLayout(this);
  auto* product = new QLabel(WindowTitle(app_.Language()), this);
  layout->addWidget(product);
  module_ = Tagged(new QLabel(QStringLiteral("Module:"), this), kModule);
  mcu_ = Tagged(new QLabel(QStringLiteral("MCU Ver:"), this), kMcu);
  dsp_ = Tagged(new QLabel(QStringLiteral("DSP Ver:"), this), kDsp);
  hardware_ = Tagged(new QLabel(this), kHardware);
  chipsHint_ = new QLabel(
      app_.Text("转换芯片随电平读出：请打开“电平显示”。",
                "The converter chips are read with the levels: switch on \"Level meters\"."),
      this);
  peak_ = Tagged(new QCheckBox(QStringLiteral("Peak"), this), kPeak);
  // All start hidden; a connection shows some of them below, and the F11 chord shows the rest.
  for (QWidget* w :
       std::initializer_list<QWidget*>{module_, mcu_, dsp_, hardware_, chipsHint_, peak_}) {
    layout->addWidget(w);
    w->hide();
  }
  auto* ok = new QPushButton(app_.Text("确定", "OK"), this);
  layout->addWidget(ok, 0, Qt::AlignRight);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  if (app_.Backend().Connected()) {
    const Identity id = app_.Context().identity.Get();
    module_->setText(QString::asprintf("Module:%s", id.modelName.c_str()));
    // CMD Ver prints 01 when the command version equals kRequiredCommandVersion and 00 otherwise,
    // not the version itself.
    mcu_->setText(QString::asprintf("MCU Ver:%s CMD Ver:%02d", id.mcuDate.c_str(),
                                    id.commandVersion == kRequiredCommandVersion ? 1 : 0));
    dsp_->setText(QString::asprintf("DSP Ver:%s", id.dspDate.c_str()));
    hardware_->setText(HardwareText(app_.Shared().hardwareCodes, app_.Language()));
    mcu_->show();
    dsp_->show();
    hardware_->show();
    const auto& codes = app_.Shared().hardwareCodes;
    // All-zero codes mean the chips have not been read yet; the hint appears only while peak
    // polling is off, because the chips are read with the levels.
    const bool unknown = std::all_of(codes.begin(), codes.end(), [](int c) { return c == 0; });
    chipsHint_->setVisible(unknown && !app_.Shared().peakPolling);
  }
  peak_->setChecked(app_.Shared().peakPolling);
  // clicked fires only on user action, so the setChecked call above does not call SetPeakPolling.
  connect(peak_, &QCheckBox::clicked, this, [this](bool on) { app_.SetPeakPolling(on); });
  // Installed on the application so F11 is seen before any widget or shortcut handles it.
  qApp->installEventFilter(this);
}

CAboutDlg::~CAboutDlg() {
  if (qApp) qApp->removeEventFilter(this);
}

bool CAboutDlg::eventFilter(QObject* watched, QEvent* e) {
  // F11 belongs to the box while it is up; with Ctrl and Shift it reveals the hidden lines.
  const bool keyEvent = e->type() == QEvent::KeyRelease || e->type() == QEvent::KeyPress ||
                        e->type() == QEvent::ShortcutOverride;
  auto* widget = qobject_cast<QWidget*>(watched);
  // Only key events aimed at the dialog or its children are taken; everything else passes through.
  if (!keyEvent || !widget || (widget != this && !isAncestorOf(widget))) return false;
  auto* key = static_cast<QKeyEvent*>(e);
  if (key->key() != Qt::Key_F11) return false;
  // Lines are revealed only on release, yet press and ShortcutOverride are consumed too, so F11
  // triggers nothing else while the box is up.
  if (e->type() == QEvent::KeyRelease) {
    const auto mods = key->modifiers();
    if ((mods & Qt::ControlModifier) && (mods & Qt::ShiftModifier)) {
      module_->show();
      peak_->show();
    }
  }
  e->accept();
  return true;
}

void ShowAboutBox(ConsoleApp& app, QWidget* parent) {
  // exec blocks until the dialog closes; the destructor then removes the event filter.
  CAboutDlg box(app, parent);
  box.exec();
}

}  // namespace dsp::gui
