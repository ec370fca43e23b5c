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
#include "app/texts.h"
#include "app/tool_window_util.h"
#include "protocol/context.h"

namespace dsp::gui {

namespace {
constexpr std::array<const char*, 6> kMicChips{"未知",   "AK5358", "PCM4202",
                                               "AK5720", "CS5381", "未知"};
constexpr std::array<const char*, 4> kMusicChips{"未知", "NONE", "PCM4202", "AK5720"};
constexpr std::array<const char*, 5> kOutputChips{"未知", "AK4396", "CS4398", "耳放板", "PCM1794"};

template <size_t N>
QString Pick(const std::array<const char*, N>& names, int code) {
  const size_t i = code >= 0 && static_cast<size_t>(code) < N ? static_cast<size_t>(code) : 0;
  return QString::fromUtf8(names[i]);
}
}  // namespace

QString HardwareName(int position, int code) {
  if (position == 0) return Pick(kMicChips, code);
  if (position == 1) return Pick(kMusicChips, code);
  return Pick(kOutputChips, code);
}

QString HardwareText(const std::array<int, kHardwareCodes>& codes) {
  return QStringLiteral("MIC:%1\nMusic:%2\nCH12:%3\nCH34:%4\nCH56:%5\nCH78:%6 ")
      .arg(HardwareName(0, codes[0]), HardwareName(1, codes[1]), HardwareName(2, codes[2]),
           HardwareName(3, codes[3]), HardwareName(4, codes[4]), HardwareName(5, codes[5]));
}

CAboutDlg::CAboutDlg(ConsoleApp& app, QWidget* parent) : QDialog(parent), app_(app) {
  setModal(true);
  PaintDialogBackground(this);
  setWindowTitle(app_.Text("关于", "About"));
  auto* layout = new QVBoxLayout(this);
  auto* product = new QLabel(kWindowTitle, this);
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
    mcu_->setText(QString::asprintf("MCU Ver:%s CMD Ver:%02d", id.mcuDate.c_str(),
                                    id.commandVersion == kRequiredCommandVersion ? 1 : 0));
    dsp_->setText(QString::asprintf("DSP Ver:%s", id.dspDate.c_str()));
    hardware_->setText(HardwareText(app_.HardwareCodes()));
    mcu_->show();
    dsp_->show();
    hardware_->show();
    const auto& codes = app_.HardwareCodes();
    const bool unknown = std::all_of(codes.begin(), codes.end(), [](int c) { return c == 0; });
    chipsHint_->setVisible(unknown && !app_.PeakPolling());
  }
  peak_->setChecked(app_.PeakPolling());
  connect(peak_, &QCheckBox::clicked, this, [this](bool on) { app_.SetPeakPolling(on); });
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
  if (!keyEvent || !widget || (widget != this && !isAncestorOf(widget))) return false;
  auto* key = static_cast<QKeyEvent*>(e);
  if (key->key() != Qt::Key_F11) return false;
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
  CAboutDlg box(app, parent);
  box.exec();
}

}  // namespace dsp::gui
