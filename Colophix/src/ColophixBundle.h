// The about screen's own resources: its texts, the developer's details, its colour and pictures.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QString>
#include <QUrl>

namespace colophix::bundle {

// A text of the module's string table (translation context "Colophix"), in the current locale.
QString text(const char* sourceText, const char* disambiguation = nullptr);

// A text of the application's own string table (translation context "Application").
QString applicationText(const char* sourceText);

QString developerName();
QUrl developerWebsiteURL();
// A few sentences of Markdown about the developer.
QString developerDescription();

// The background of the about and document windows: between the palette's window and base
// colours, so it follows light and dark themes.
QColor aboutWindowBackgroundColor(const QPalette& palette);

// The developer's portrait, drawn as a square picture.
QIcon developerPortrait();

// The application icon the module draws when neither the icon theme nor the application has one.
QIcon fallbackApplicationIcon();

}  // namespace colophix::bundle
