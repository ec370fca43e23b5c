/*
 * Composes the status bar's link text and the window title from the values passed in; nothing is
 * kept between calls.
 */
#include "app/link_summary.h"

#include "app/texts.h"

namespace dsp::gui {

QString LinkSummary(int language, bool connected, LinkKind kind, const QString& address,
                    bool simulated, const Identity& identity) {
  if (!connected) return {};
  if (simulated) return Pick(language, "模拟处理器", "simulated processor");
  // USB links show the word USB; every other kind shows the address as given.
  QString text = kind == LinkKind::Usb ? QStringLiteral("USB") : address;
  // The identity holds its defaults until the full read has brought the processor's own.
  if (identity.modelName != Identity{}.modelName) {
    text += QString::fromUtf8(" · ") + QString::fromStdString(identity.modelName) +
            QStringLiteral(" v%1").arg(identity.commandVersion);
  }
  return text;
}

// The English title is fixed here; every other language value uses kWindowTitle. Unsaved edits put
// a leading asterisk in front.
QString WindowTitle(int language, bool unsaved) {
  return (unsaved ? QStringLiteral("*") : QString()) +
         (language == kEnglish ? QStringLiteral("Effects Tuning Console v1.4.1") : kWindowTitle);
}

QString UnsavedText(int language) {
  return Pick(language, "未保存的修改", "Unsaved changes");
}

}  // namespace dsp::gui
