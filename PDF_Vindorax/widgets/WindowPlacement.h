// Where a window of its own opens.
#pragma once

class QWidget;

namespace widgets {

// Moves the window so that its frame is centred on the primary screen's free area.
void centerOnScreen(QWidget* window);

}  // namespace widgets
