// The about screen's own resources: its texts, the developer's details, its colour and pictures.
#include "ColophixBundle.h"

#include "colophix/BuildInfo.h"

#include <QCoreApplication>

namespace colophix::bundle {

// Looks up the module's strings through Qt's translators and turns build constants, a palette and
// embedded resource paths into the values the about screen shows. Nothing is cached, so each call
// consults the installed translators or builds its object anew. Both lookups return the source
// text itself when no translation is found.
QString text(const char* sourceText, const char* disambiguation) {
  return QCoreApplication::translate("Colophix", sourceText, disambiguation);
}

QString applicationText(const char* sourceText) {
  return QCoreApplication::translate("Application", sourceText);
}

QString developerName() {
  return QString::fromUtf8(build::kDeveloperName);
}

QUrl developerWebsiteURL() {
  return QUrl(QString::fromUtf8(build::kDeveloperWebsite));
}

QString developerDescription() {
  return text(
      "**The Vindorax Project** makes small, careful tools for everyday documents.\n\n"
      "PDF Vindorax is free software: you may use, study, share and improve it under the terms of "
      "the GNU General Public License, version 3 or later. Ideas, bug reports and patches are "
      "always welcome.",
      "DEFAULT_DEVELOPER_DESCRIPTION");
}

QColor aboutWindowBackgroundColor(const QPalette& palette) {
  const QColor window = palette.color(QPalette::Window);
  const QColor base = palette.color(QPalette::Base);
  // Averages each channel: a window channel of 0.9 and a base channel of 1.0 give 0.95. The result
  // is opaque, because the alpha argument is left at its default of 1.
  return QColor::fromRgbF((window.redF() + base.redF()) / 2, (window.greenF() + base.greenF()) / 2,
                          (window.blueF() + base.blueF()) / 2);
}

QIcon developerPortrait() {
  return QIcon(QStringLiteral(":/colophix/DeveloperPortrait.svg"));
}

QIcon fallbackApplicationIcon() {
  return QIcon(QStringLiteral(":/colophix/ApplicationIcon.svg"));
}

}  // namespace colophix::bundle
