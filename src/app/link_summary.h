// What the status bar says of the processor the console is connected to, and the window title
// with the mark of unsaved changes.
#pragma once

#include <QString>

#include "protocol/context.h"
#include "protocol/transport.h"

namespace dsp::gui {

// The processor as an installer names it: "192.168.1.50 · QM482 v20", "USB · QM482 v20", or
// "simulated processor" for the one built into the console. Before its identity has been read
// only the address (or USB) is known. Empty while not connected.
QString LinkSummary(int language, bool connected, LinkKind kind, const QString& address,
                    bool simulated, const Identity& identity);

// The program's name as the window title and the About box show it; while edits are not saved
// (in a slot or a file) the title starts with "*".
QString WindowTitle(int language, bool unsaved = false);
// The status bar's word for unsaved edits.
QString UnsavedText(int language);

}  // namespace dsp::gui
