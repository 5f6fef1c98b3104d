// How the about window looks and moves: its fonts, colours and the timing of its animations.
#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QPalette>

class QWidget;

namespace colophix::appearance {

// The icon fades in this long after the left column comes into view (seconds, on the main queue).
inline constexpr double kIconFadeInDelay = 0.25;
// Mode changes and the rating link's fade take the toolkit's usual ease-in-out time.
inline constexpr int kEaseInOutMilliseconds = 350;
// The icon grows and fades in at a quarter of that speed.
inline constexpr int kIconFadeInMilliseconds = 4 * kEaseInOutMilliseconds;

// The icon's side before and after it has faded in, and the portrait's.
inline constexpr int kIconSideHidden = 190;
inline constexpr int kIconSideShown = 210;
inline constexpr int kPortraitSide = 190;
inline constexpr int kLeadingColumnWidth = 232;

// The ease-in-out curve of the animations (slow at both ends).
QEasingCurve easeInOut();

// The large bold title face, and the smaller face of the description, from the widget's font.
QFont largeTitleFont(const QFont& base);
QFont calloutFont(const QFont& base);

QColor primaryColor(const QPalette& palette);
QColor secondaryColor(const QPalette& palette);
QColor accentColor(const QPalette& palette);
QColor withOpacity(QColor color, qreal opacity);

// Gives the widget its own colour for one role of its palette (by default its text colour).
void setColor(QWidget* widget, const QColor& color, QPalette::ColorRole role = QPalette::WindowText);

}  // namespace colophix::appearance
