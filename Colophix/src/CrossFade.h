// A cross-fade between two looks of a widget.
#pragma once

#include <functional>

class QWidget;

namespace colophix {

// Runs change() on a visible view and fades the view's earlier look out over the new one in
// `milliseconds`; a hidden view simply changes. The fading picture lets the pointer through.
void crossFade(QWidget* view, int milliseconds, const std::function<void()>& change);

}  // namespace colophix
