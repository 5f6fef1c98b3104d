// The windows of the licence agreement and the acknowledgements.
//
// The documents are the application's own: Qt resources under ":/documents/", named like the
// window ("License Agreement.html", "Acknowledgments.md"). "RTF" in the names below stands for
// rich text, which Qt reads as HTML or Markdown.
#pragma once

#include "colophix/WindowController.h"

#include <QString>
#include <QTextDocument>

#include <memory>

namespace colophix {

// A new controller of a window titled with the translated name that shows the document of that
// name (an empty text when there is none). The window is centred but not shown.
std::unique_ptr<WindowController> makeRTFWindowController(const QString& name);

// The document of that name: ":/documents/<name>.html" read as HTML, else ":/documents/<name>.md"
// read as Markdown; none when neither can be read.
std::unique_ptr<QTextDocument> attributedStringFromRTF(const QString& name);

}  // namespace colophix
