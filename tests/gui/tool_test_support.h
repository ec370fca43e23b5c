// Helpers for the tool-window tests: a console whose windows read the real language tables, and
// finding a window's controls by id. Expected packets are written out in the tests as hex.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

#include "app/console_app.h"
#include "app/tool_window_util.h"
#include "i18n/language_table.h"
#include "protocol/context.h"
#include "protocol/write_path.h"
#include "test_support.h"

namespace dsp::gui::test {

// The shipped tables, read from the source tree.
inline LanguageLoader SourceTables() {
  return LanguageTablesIn(QStringLiteral(DSP_SOURCE_DIR "/data/lang"));
}

}  // namespace dsp::gui::test
