/*
 * Shows the fit of a room-correction filter file to a bank as a coloured report in a window that
 * deletes itself, and hands the fit on only when Apply is pressed. StartFilterImport asks for a
 * file, parses it and reports a refused file in an error box. Otherwise it fits the file to the
 * bank and opens the window, which holds the fit by value. The accepted signal then passes that
 * stored fit to the caller's callback.
 */
#include "widgets/filter_import_window.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "app/texts.h"
#include "app/user_dialogs.h"

namespace dsp::gui {
namespace {

const QString kFilterFiles =
    QStringLiteral("Filter files (*.txt *.cfg *.TXT *.CFG);;All files (*)");

// Report lines: the header lines first, then one per filter in file order.
int FirstFilterLine(const FitResult& fit) {
  // A preamp adds one header line, so the first filter's report line moves from 2 to 3.
  return fit.preamp ? 3 : 2;
}

QColor OutcomeColor(FitOutcome o) {
  // Taken filters are blue, changed ones yellow, skipped ones and ones without room orange, and
  // filters turned off grey. The return after the switch covers any value outside these cases.
  switch (o) {
    case FitOutcome::Taken:
      return {0, 200, 255};
    case FitOutcome::Changed:
      return {255, 255, 0};
    case FitOutcome::Skipped:
    case FitOutcome::NoRoom:
      return {255, 140, 60};
    case FitOutcome::Off:
      return {150, 150, 150};
  }
  return {200, 200, 200};
}

}  // namespace

FilterImportWindow::FilterImportWindow(FitResult fit, const QString& fileName, int language,
                                       QWidget* parent)
    : QDialog(parent), fit_(std::move(fit)) {
  setObjectName(QStringLiteral("FilterImportWindow"));
  setWindowTitle(Pick(language, "导入滤波器", "Import filters"));
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(fileName, this));
  report_ = new QListWidget(this);
  report_->setStyleSheet(QStringLiteral("QListWidget { background: rgb(20, 20, 20); }"));
  const std::vector<std::string> lines = FitReportLines(fit_, language);
  const int first = FirstFilterLine(fit_);
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    auto* item =
        new QListWidgetItem(QString::fromStdString(lines[static_cast<size_t>(i)]), report_);
    const int filter = i - first;
    item->setForeground(filter >= 0 && filter < static_cast<int>(fit_.lines.size())
                            ? OutcomeColor(fit_.lines[static_cast<size_t>(filter)].outcome)
                            : QColor(230, 230, 230));
  }
  // English lines run longer than Chinese ones: the window is as wide as the longest line where
  // the screen allows, and a line still too long wraps instead of being cut.
  report_->setWordWrap(true);
  report_->setTextElideMode(Qt::ElideNone);
  report_->setResizeMode(QListView::Adjust);
  report_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  int widest = 0;
  for (const std::string& line : lines)
    widest =
        std::max(widest, report_->fontMetrics().horizontalAdvance(QString::fromStdString(line)));
  layout->addWidget(report_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  apply_ = new QPushButton(Pick(language, "应用", "Apply"), this);
  cancel_ = new QPushButton(Pick(language, "取消", "Cancel"), this);
  apply_->setDefault(true);
  buttons->addWidget(apply_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  connect(apply_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // Without a screen, a width of 1366 is assumed.
  const int screenWidth = screen() ? screen()->availableGeometry().width() : 1366;
  // The width is the longest line plus 80, at least 820 and at most the screen width less 40. A
  // 1000-pixel line on a 1366 screen gives 1080. On a screen narrower than 860 the upper bound
  // stays at 820, so the window is never narrower than 820.
  resize(std::clamp(widest + 80, 820, std::max(820, screenWidth - 40)), 420);
}

FilterImportWindow* StartFilterImport(UserDialogs& dialogs, QWidget* parent, int bank, int language,
                                      std::function<void(const FitResult&)> apply) {
  const QString path = dialogs.OpenFile(parent, kFilterFiles);
  // Cancelling the file question returns null with no message.
  if (path.isEmpty()) return nullptr;
  const FilterFileResult parsed = ReadFilterFile(path.toStdString());
  const QString name = QFileInfo(path).fileName();
  if (!parsed.Ok()) {
    dialogs.Message(
        parent, Pick(language, "导入滤波器", "Import filters"),
        name + QStringLiteral(": ") + QString::fromStdString(FilterFileErrorText(parsed, language)),
        BoxIcon::Error);
    return nullptr;
  }
  auto* window = new FilterImportWindow(FitFilterFile(parsed.file, bank), name, language, parent);
  // The window is the connection's context, so the connection ends when the window deletes itself.
  // The fit passed on is the one the window holds, read at the moment Apply is pressed.
  QObject::connect(window, &QDialog::accepted, window,
                   [window, apply = std::move(apply)] { apply(window->Fit()); });
  // Window modality blocks only the parent's window, and show returns at once, so the caller gets
  // the window while it is still open.
  window->setWindowModality(Qt::WindowModal);
  window->show();
  return window;
}

}  // namespace dsp::gui
