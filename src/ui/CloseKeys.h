#pragma once
// Esc and Ctrl+W (and the desktop's own Close key) close a window of the
// program's own, whichever of its widgets has the focus.

class QWidget;

namespace CloseKeys {

void install(QWidget& window);

} // namespace CloseKeys
