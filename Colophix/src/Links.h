// Opening the about window's web links.
#pragma once

#include <QUrl>

class QWidget;

namespace colophix {

// Opens url in the user's browser (or the program that handles its scheme); tells the user in a
// message over parent's window when no program took it.
void openLink(QWidget* parent, const QUrl& url);

}  // namespace colophix
