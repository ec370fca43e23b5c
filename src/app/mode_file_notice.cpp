/*
 * Builds the caption and text of the message box shown when a .mode file cannot be read or
 * written. Version and damage refusals are worded here in the chosen language; other read refusals
 * and write failures come from the core notice builders.
 */
#include "app/mode_file_notice.h"

#include "app/texts.h"

namespace dsp::gui {

BoxText ReadRefusal(int language, const ModeFileResult& result, const QString& path) {
  const QString caption = Pick(language, "信息", "Info");
  // The version check comes before the damage check, so a wrong-version file is never reported as
  // damaged.
  if (result.status == ModeFileStatus::WrongVersion)
    return {caption, Pick(language, "模式文件版本不支持!", "Mode file version not support!")};
  if (DamagedModeFile(result.status)) {
    return {caption, Pick(language, "文件已损坏或不是模式文件:\n",
                          "The file is damaged or is not a mode file:\n") +
                         path};
  }
  // Any other status takes the core's caption and text as they are.
  const UserNotice notice = ReadRefusedNotice(result, path.toStdString());
  return {QString::fromStdString(notice.caption), QString::fromStdString(notice.text)};
}

BoxText WriteRefusal(const ModeFileResult& result, const QString& path) {
  // Without a system error code (a FIFO or a device in the way) the reason says more.
  const UserNotice notice =
      result.errnoValue != 0
          ? CannotWriteNotice(result.errnoValue, path.toStdString())
          : UserNotice{"Can't write to file",
                       "Can't write to file:\n" + path.toStdString() + "\n" + result.reason};
  return {QString::fromStdString(notice.caption), QString::fromStdString(notice.text)};
}

}  // namespace dsp::gui
