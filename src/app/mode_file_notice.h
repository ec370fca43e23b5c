// What the console tells the user about a .mode file it could not read or write.
#pragma once

#include <QString>

#include "presets/mode_file.h"

namespace dsp::gui {

struct BoxText {
  QString caption, text;
};

// A refused read: a preset of another version, a damaged or foreign file (both in the current
// language), or one the system could not open (named with the reason).
BoxText ReadRefusal(int language, const ModeFileResult& result, const QString& path);
// A failed save.
BoxText WriteRefusal(const ModeFileResult& result, const QString& path);

}  // namespace dsp::gui
