/*
 * Builds the remote-learning window and its progress window. Pressing key button k starts learning
 * for slot k and opens the modal progress window, which shows the slot's prompt and waits for a
 * LearnedKey link message. When the code arrives, it shows the code, swaps Cancel for Close, and
 * accepts itself after a timer. The main window also loads, saves and applies the learned-key
 * table, and turns level polling off while it exists. Both windows are built through the
 * registrations at the end, keyed by SecondaryKind.
 */
#include "remote/ui/remote_dialog.h"

#include <QApplication>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/console_app.h"
#include "app/console_backend.h"
#include "app/tool_window_util.h"
#include "app/user_dialogs.h"
#include "protocol/console_events.h"
#include "protocol/context.h"
#include "protocol/learning.h"
#include "protocol/write_path.h"
#include "remote/remote_file.h"
#include "widgets/pixel_font.h"

namespace dsp::gui {

// Index k holds slot k + 1. The order sets button numbering and grid position and must stay
// aligned with kSpots.
const std::array<RemoteKeySlot, kRemoteKeys> kRemoteKeySlots{{
    {"电源开关", "Power", "Learning key:Power", "您正在学习的键：电源开关"},
    {"Android主页", "Home", "Learning key:Android Home", "您正在学习的键：Android主页"},
    {"输入选择", "Input", "Learning key:Input", "您正在学习的键：输入选择"},
    {"向上选择", "Up", "Learning key:Up", "您正在学习的键：向上选择"},
    {"向下选择", "Down", "Learning key:Down", "您正在学习的键：向下选择"},
    {"向左选择", "Left", "Learning key:Left", "您正在学习的键：向左选择"},
    {"向右选择", "Right", "Learning key:Rgith", "您正在学习的键：向右选择"},
    {"确认/进入", "OK/Enter", "Learning key:OK/Enter", "您正在学习的键：确认/进入"},
    {"Android菜单", "Menu", "Learning key:Android Menu", "您正在学习的键：Android菜单"},
    {"静音", "Mute", "Learning key:Mute", "您正在学习的键：静音"},
    {"取消/返回", "Esc", "Learning key:Back/Esc", "您正在学习的键：返回/取消"},
    {"话筒音量+", "Mic Vol+", "Learning key:Mic Vol+", "您正在学习的键：话筒音量+"},
    {"话筒音量-", "Mic Vol-", "Learning key:Mic Vol-", "您正在学习的键：话筒音量-"},
    {"效果音量+", "Effect Vol+", "Learning key:Effect Vol+", "您正在学习的键：效果音量+"},
    {"效果音量-", "Effect Vol-", "Learning key:Effect Vol-", "您正在学习的键：效果音量-"},
    {"音乐音量+", "Music Vol+", "Learning key:Music Vol+", "您正在学习的键：音乐音量+"},
    {"音乐音量-", "Music Vol-", "Learning key:Music Vol-", "您正在学习的键：音乐音量-"},
    {"录音", "Record", "Learning key:Record", "您正在学习的键：录音"},
    {"模式一", "Mode1", "Learning key:Mode1", "您正在学习的键：模式一"},
    {"模式二", "Mode2", "Learning key:Mode2", "您正在学习的键：模式二"},
    {"模式三", "Mode3", "Learning key:Mode3", "您正在学习的键：模式三"},
    {"模式四", "Mode4", "Learning key:Mode4", "您正在学习的键：模式四"},
    {"升调", "UP Tone", "Learning key:Up tone", "您正在学习的键：升调"},
    {"原调", "Org Tone", "Learning key:Original tone", "您正在学习的键：原调"},
    {"降调", "Down Tone", "Learning key:Down tone", "您正在学习的键：降调"},
}};

// Slots outside 1..25 give an empty prompt.
QString LearningPrompt(int slot, int language) {
  if (slot < 1 || slot > kRemoteKeys) return {};
  const RemoteKeySlot& s = kRemoteKeySlots[static_cast<size_t>(slot - 1)];
  return Pick(language, s.promptZh, s.promptEn);
}

namespace {
// Passed to ShowInfo with every message this window shows.
constexpr int kRefusal = 1100;
const QColor kWhite(255, 255, 255);

QFont ButtonFont() {
  return PixelSizedFont(QString::fromUtf8("宋体"), 12);
}

// Where each key sits on the drawn remote: column 0..2, row; the arrows form a cross.
struct KeySpot {
  int column, row;
};
// Index k is slot k + 1, as in kRemoteKeySlots. Rows run 0..8, which is why paintEvent divides the
// key area into 9 rows.
constexpr std::array<KeySpot, kRemoteKeys> kSpots{{
    {0, 0}, {2, 0}, {1, 0},                          // power, home, input
    {1, 1}, {1, 3}, {0, 2}, {2, 2}, {1, 2},          // up, down, left, right, OK
    {0, 1}, {2, 1}, {0, 3},                          // menu, mute, back
    {0, 4}, {0, 5}, {1, 4}, {1, 5}, {2, 4}, {2, 5},  // mic, effect, music +/-
    {2, 3},                                          // record
    {0, 6}, {1, 6}, {2, 6}, {0, 7},                  // modes 1..4
    {1, 7}, {2, 7}, {0, 8},                          // tone up, original, down
}};
}  // namespace

RemotePicture::RemotePicture(QWidget* parent) : QWidget(parent) {
  setMinimumSize(sizeHint());
}

QSize RemotePicture::sizeHint() const {
  return QSize(150, 330);
}

void RemotePicture::SetLanguage(int language) {
  language_ = language;
  update();
}

void RemotePicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF body = QRectF(rect()).adjusted(8, 4, -8, -4);
  QLinearGradient shade(body.topLeft(), body.topRight());
  shade.setColorAt(0, QColor(60, 64, 72));
  shade.setColorAt(0.5, QColor(40, 43, 50));
  shade.setColorAt(1, QColor(60, 64, 72));
  p.setPen(QPen(QColor(20, 20, 24), 2));
  p.setBrush(shade);
  p.drawRoundedRect(body, 28, 28);
  // The infrared window at the top.
  p.setBrush(QColor(120, 20, 30));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(body.center().x() - 16, body.top() + 8, 32, 8), 4, 4);
  // At the default size of 150 x 330 the body is 134 x 322, so pitchX is about 44.7 and pitchY is
  // (322 - 70) / 9 = 28. Key 1, at column 0 and row 0, is centred at (30.3, 48).
  const double pitchX = body.width() / 3.0;
  const double top = body.top() + 30;
  const double pitchY = (body.height() - 70) / 9.0;
  for (int k = 0; k < kRemoteKeys; ++k) {
    const KeySpot s = kSpots[static_cast<size_t>(k)];
    const QPointF c(body.left() + pitchX * (s.column + 0.5), top + pitchY * (s.row + 0.5));
    // Slot 1 (Power) is the only red key.
    const bool power = k == 0;
    p.setBrush(power ? QColor(200, 40, 40) : QColor(200, 204, 212));
    p.drawEllipse(c, 9, 9);
    p.setPen(QColor(30, 30, 30));
    QFont f = font();
    f.setPixelSize(8);
    p.setFont(f);
    // The drawn number is the slot number, matching the button order on the right.
    p.drawText(QRectF(c.x() - 9, c.y() - 9, 18, 18), Qt::AlignCenter, QString::number(k + 1));
    // The pen is cleared again so the next key's circle has no outline.
    p.setPen(Qt::NoPen);
  }
  p.setPen(QColor(230, 230, 230));
  QFont brand = font();
  brand.setPixelSize(12);
  brand.setBold(true);
  p.setFont(brand);
  // Pick chooses the Chinese or English text from language_, which SetLanguage sets.
  p.drawText(QRectF(body.left(), body.bottom() - 34, body.width(), 20), Qt::AlignCenter,
             Pick(language_, "效果器遥控器", "DSP REMOTE"));
}

CRemoteDlg::CRemoteDlg(ConsoleApp& app, QWidget* parent)
    : SecondaryWindow(app, SecondaryKind::Remote, parent) {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kWhite);
  setPalette(pal);
  setWindowTitle(app_.Text("遥控学习", "Learn remoter control "));
  auto* root = new QHBoxLayout(this);
  picture_ = Tagged(new RemotePicture(this), kPicture);
  picture_->SetLanguage(app_.Language());
  root->addWidget(picture_);
  auto* right = new QVBoxLayout;
  auto* grid = new QGridLayout;
  for (int k = 1; k <= kRemoteKeys; ++k) {
    const RemoteKeySlot& s = kRemoteKeySlots[static_cast<size_t>(k - 1)];
    auto* b =
        Tagged(new QPushButton(app_.Text(s.labelZh, s.labelEn), this), kFirstKeyButton + k - 1);
    b->setFont(ButtonFont());
    // Without this, Qt's default-button handling could let Enter press a key button and start
    // learning.
    b->setAutoDefault(false);
    keys_[static_cast<size_t>(k - 1)] = b;
    // Slot k goes to row (k - 1) / 3 and column (k - 1) % 3; for example, slot 25 goes to row 8,
    // column 0.
    grid->addWidget(b, (k - 1) / 3, (k - 1) % 3);
    // k is captured by value, so each button starts learning its own slot.
    connect(b, &QPushButton::clicked, this, [this, k] { Learn(k); });
  }
  // Tips are set after all buttons exist, and Relabel calls this again on a language change.
  SetKeyTips();
  right->addLayout(grid);
  auto* files = new QHBoxLayout;
  auto* load = Tagged(new QPushButton(app_.Text("载入参数", "Load file"), this), 3);
  auto* save = Tagged(new QPushButton(app_.Text("保存参数", "Save file"), this), 4);
  auto* apply = Tagged(new QPushButton(app_.Text("应用参数", "Apply"), this), 1);
  for (QPushButton* b : {load, save, apply}) {
    b->setAutoDefault(false);
    files->addWidget(b);
  }
  right->addLayout(files);
  root->addLayout(right);
  connect(load, &QPushButton::clicked, this, &CRemoteDlg::LoadFile);
  connect(save, &QPushButton::clicked, this, &CRemoteDlg::SaveFile);
  connect(apply, &QPushButton::clicked, this, &CRemoteDlg::Apply);

  // Level polling would interleave status requests with the learning commands.
  pollingWasOn_ = app_.Shared().peakPolling;
  // The earlier state is remembered so the destructor turns polling back on only if it was on
  // before.
  app_.SetPeakPolling(false);
}

CRemoteDlg::~CRemoteDlg() {
  if (pollingWasOn_) app_.SetPeakPolling(true);
}

void CRemoteDlg::SetKeyTips() {
  const QString tip = app_.Text(
      "点击一个按键开始学习，然后把遥控器对准处理器，按下要学的键；学到后窗口自动关闭",
      "Click a key to start learning, then point the remote at the processor and press the key "
      "to learn; the window closes once the code has arrived");
  for (QPushButton* key : keys_)
    if (key) key->setToolTip(tip);
}

void CRemoteDlg::Relabel() {
  SecondaryWindow::Relabel();
  SetKeyTips();
  // The picture keeps its own copy of the language and repaints.
  picture_->SetLanguage(app_.Language());
}

void CRemoteDlg::Learn(int slot) {
  StartLearning(app_.Context(), slot);
  auto* study = qobject_cast<CRemoteStudyDlg*>(app_.OpenSecondary(SecondaryKind::RemoteStudy));
  if (!study) return;
  // The slot decides which prompt the progress window shows.
  study->SetSlot(slot);
  QPointer<CRemoteStudyDlg> guard(study);
  study->exec();  // the window deletes itself on close; the application forgets it then
  // guard becomes null once the window has deleted itself, so delete only runs when the window
  // still exists after exec returns.
  if (guard) delete guard.data();
}

void CRemoteDlg::Apply() {
  WriteLearnedKeys(app_.Context());
  // Shown once WriteLearnedKeys returns; no reply is checked here.
  app_.ShowInfo(app_.Text("遥控器键码保存成功!", "Save successed !"), kRefusal);
}

bool CRemoteDlg::RefuseWithoutLink() {
  // Load and save both need a connected link, even though saving only writes a file.
  if (app_.Backend().Connected()) return false;
  app_.ShowInfo(QString::fromUtf8("请先连接机器再进行此操作!"), kRefusal);
  return true;
}

void CRemoteDlg::LoadFile() {
  if (RefuseWithoutLink()) return;
  const QString chosen =
      app_.Dialogs().OpenFile(QApplication::activeWindow(), RemoteFilter(app_.Language()));
  if (chosen.isEmpty()) return;
  // The chosen name's extension is replaced with remo before reading, so the file read can differ
  // from the one picked.
  const std::string path = RemoteFileName(chosen.toStdString());
  const RemoteFileResult r = ReadRemoteFile(app_.Context(), path);
  // On failure the table is unchanged and nothing is sent.
  if (!r.ok) {
    app_.Dialogs().Message(
        this, QStringLiteral("Can't write to file"),
        QStringLiteral("Can't write to file:\n%1\nProbaby it is write protected.")
            .arg(QString::fromStdString(path)),
        BoxIcon::Warning);
    app_.ShowInfo(QString::fromUtf8("载入遥控文件失败"), kRefusal);
    return;
  }
  // A loaded table goes to the processor immediately, without Apply.
  WriteLearnedKeys(app_.Context());
  app_.ShowInfo(QString::fromUtf8("载入遥控文件成功"), kRefusal);
}

void CRemoteDlg::SaveFile() {
  if (RefuseWithoutLink()) return;
  const QString chosen =
      app_.Dialogs().SaveFile(QApplication::activeWindow(), QString(), QStringLiteral("remo"),
                              RemoteFilter(app_.Language()));
  if (chosen.isEmpty()) return;
  const std::string path = RemoteFileName(chosen.toStdString());
  // Saves the table held in memory, not one read back from the processor.
  const RemoteFileResult r = WriteRemoteFile(app_.Context(), path);
  if (!r.ok) {
    app_.Dialogs().Message(
        this, QStringLiteral("Can't write to file"),
        QStringLiteral("Errcode=%1,Can't write to file:\n%2\nProbaby it is write protected.")
            .arg(r.errnoValue)
            .arg(QString::fromStdString(path)),
        BoxIcon::Warning);
    app_.ShowInfo(QString::fromUtf8("保存遥控文件失败"), kRefusal);
    return;
  }
  app_.ShowInfo(QString::fromUtf8("保存遥控文件成功"), kRefusal);
}

CRemoteStudyDlg::CRemoteStudyDlg(ConsoleApp& app, QWidget* parent)
    : SecondaryWindow(app, SecondaryKind::RemoteStudy, parent) {
  // Modal, so exec in CRemoteDlg::Learn blocks until this window is accepted or rejected.
  setModal(true);
  setWindowTitle(app_.Text("学习中……", "Learning"));
  auto* root = new QVBoxLayout(this);
  prompt_ = Tagged(new QLabel(this), kPrompt);
  root->addWidget(prompt_);
  auto* codeRow = new QHBoxLayout;
  codeRow->addWidget(Tagged(
      new QLabel(app_.Text("请您按下遥控器上的对应的按键", "Key code:"), this), kCodeCaption));
  code_ = Tagged(new QLineEdit(this), kCode);
  code_->setReadOnly(true);
  code_->setMaximumWidth(60);
  codeRow->addWidget(code_);
  root->addLayout(codeRow);
  closing_ = Tagged(new QLabel(this), kClosing);
  root->addWidget(closing_);
  auto* buttons = new QHBoxLayout;
  cancel_ = Tagged(new QPushButton(app_.Text("放弃学习", "Cancel"), this), 3);
  close_ = Tagged(new QPushButton(app_.Text("关闭", "Close"), this), 1);
  // Close is shown only after a code has arrived; until then Cancel stands in its place.
  close_->hide();
  buttons->addStretch();
  buttons->addWidget(cancel_);
  buttons->addWidget(close_);
  root->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, &CRemoteStudyDlg::CancelLearning);
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);
  // Single-shot, so it accepts the window once, learnedKeyClose after the code arrived.
  closeTimer_.setSingleShot(true);
  connect(&closeTimer_, &QTimer::timeout, this, &QDialog::accept);
}

void CRemoteStudyDlg::SetSlot(int slot) {
  // Stored so Relabel can rebuild the prompt in a new language.
  slot_ = slot;
  prompt_->setText(LearningPrompt(slot, app_.Language()));
}

void CRemoteStudyDlg::Relabel() {
  SecondaryWindow::Relabel();
  SetSlot(slot_);
}

void CRemoteStudyDlg::OnKeyLearned(int code) {
  // Only the low byte is shown, as two uppercase hex digits: code 0x1A3 shows A3, and 5 shows 05.
  code_->setText(QString::asprintf("%02X", code & 0xFF));
  cancel_->hide();
  close_->show();
  closing_->setText(app_.Text("窗口将自动关闭", "Window will be closed!"));
  // start restarts a running timer, so a second code pushes the close back.
  closeTimer_.start(app_.Context().timing.learnedKeyClose);
}

void CRemoteStudyDlg::OnLinkMessage(int message, uintptr_t wParam) {
  // Other link messages are ignored; for LearnedKey, wParam carries the code.
  if (message == static_cast<int>(ConsoleMessage::LearnedKey))
    OnKeyLearned(static_cast<int>(wParam));
}

void CRemoteStudyDlg::CancelLearning() {
  // The processor is told to stop before the window closes, and reject ends the exec in
  // CRemoteDlg::Learn.
  StopLearning(app_.Context());
  reject();
}

QString CRemoteStudyDlg::Prompt() const {
  return prompt_->text();
}
QString CRemoteStudyDlg::Code() const {
  return code_->text();
}
QString CRemoteStudyDlg::Closing() const {
  return closing_->text();
}

namespace {
// Factories that build each window for its SecondaryKind, so that OpenSecondary with that kind can
// create it, as Learn does for RemoteStudy.
const SecondaryRegistration kRemote(SecondaryKind::Remote, [](ConsoleApp& app, QWidget* parent) {
  return new CRemoteDlg(app, parent);
});
const SecondaryRegistration kStudy(SecondaryKind::RemoteStudy,
                                   [](ConsoleApp& app, QWidget* parent) {
                                     return new CRemoteStudyDlg(app, parent);
                                   });
}  // namespace

}  // namespace dsp::gui
