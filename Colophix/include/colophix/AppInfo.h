// What the about window tells of the application: its name, version, build number, copyright
// notice and icon.
#pragma once

#include <QIcon>
#include <QString>

namespace colophix {

// The application's values as the build set them. A value left empty reads as its default.
struct AppInfo {
  QString name;
  QString shortVersion;
  QString buildNumber;
  QString copyright;
  QString identifier;  // the application's identifier, which names its icon in the icon theme

  static AppInfo fromBuild();

  QString applicationName() const;     // "App Name" when empty
  QString shortVersionString() const;  // "1.0" when empty
  QString buildNumberString() const;   // "0" when empty
  QString copyrightNotice() const;     // "© 20xx Developer Name" when empty
};

// The application's icon: the icon theme's icon named after the application's identifier, else
// the icon the application set for its windows, else the module's own drawing.
QIcon applicationIcon();

}  // namespace colophix
