#pragma once

namespace kestrun::qt {

class QtWindowHost;

// Registers the hand-made widgets of the program's windows (main window,
// status window, session dialog, About box, connection parameters, the
// settings dialogs, the Financial Advisor window, the entry and exit price
// windows, the depth window and the price ladder); every other window gets
// the generic dialog widget.
void RegisterShellWindows(QtWindowHost& host);

}  // namespace kestrun::qt
