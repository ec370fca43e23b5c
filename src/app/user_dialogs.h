// Every question, message box and file dialog of the console goes through this seam, so that
// tests answer them without a person.
#pragma once

#include <QString>

class QWidget;

namespace dsp::gui {

enum class Answer { Yes, No, Cancel };
enum class BoxIcon { None, Information, Warning, Error };

class UserDialogs {
 public:
  virtual ~UserDialogs() = default;
  // Yes/No, or Yes/No/Cancel when withCancel.
  virtual Answer Ask(QWidget* parent, const QString& caption, const QString& text,
                     bool withCancel) = 0;
  // Two named choices and Cancel: Yes is the first, No the second.
  virtual Answer Choose(QWidget* parent, const QString& caption, const QString& text,
                        const QString& first, const QString& second) = 0;
  virtual void Message(QWidget* parent, const QString& caption, const QString& text,
                       BoxIcon icon) = 0;
  // An empty result means the user cancelled. filter in Qt form, e.g. "Mode Files (*.mode)".
  virtual QString OpenFile(QWidget* parent, const QString& filter) = 0;
  virtual QString SaveFile(QWidget* parent, const QString& defaultName,
                           const QString& defaultSuffix, const QString& filter) = 0;
};

// The real boxes and file dialogs.
class QtUserDialogs final : public UserDialogs {
 public:
  Answer Ask(QWidget* parent, const QString& caption, const QString& text,
             bool withCancel) override;
  Answer Choose(QWidget* parent, const QString& caption, const QString& text, const QString& first,
                const QString& second) override;
  void Message(QWidget* parent, const QString& caption, const QString& text, BoxIcon icon) override;
  QString OpenFile(QWidget* parent, const QString& filter) override;
  QString SaveFile(QWidget* parent, const QString& defaultName, const QString& defaultSuffix,
                   const QString& filter) override;
};

// The file dialogs' filters in the console's language.
inline QString ModeFilter(int language) {
  return language == 1 ? QStringLiteral("Mode Files (*.mode)")
                       : QString::fromUtf8("模式文件 (*.mode)");
}
inline QString RemoteFilter(int language) {
  return language == 1 ? QStringLiteral("Remote Data File (*.remo)")
                       : QString::fromUtf8("遥控数据文件 (*.remo)");
}

}  // namespace dsp::gui
