// What the about window tells of the application: its name, version, build number, copyright
// notice and icon.
#include "colophix/AppInfo.h"

#include "ColophixBundle.h"
#include "colophix/BuildInfo.h"

#include <QGuiApplication>

namespace colophix {

namespace {

// Reads the build's constants into an AppInfo and substitutes a placeholder wherever a value is
// empty. The raw fields stay empty, so callers wanting the placeholder must use the accessors,
// while applicationIcon() tests the raw identifier.
QString orDefault(const QString& value, const char* fallback) {
  return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

}  // namespace

AppInfo AppInfo::fromBuild() {
  // The values are matched to the fields by position, and all are QString: swapping two here or
  // reordering the struct would still compile.
  return {QString::fromUtf8(build::kApplicationName), QString::fromUtf8(build::kShortVersion),
          QString::fromUtf8(build::kBuildNumber), QString::fromUtf8(build::kCopyright),
          QString::fromUtf8(build::kIdentifier)};
}

QString AppInfo::applicationName() const {
  return orDefault(name, "App Name");
}

QString AppInfo::shortVersionString() const {
  return orDefault(shortVersion, "1.0");
}

QString AppInfo::buildNumberString() const {
  return orDefault(buildNumber, "0");
}

QString AppInfo::copyrightNotice() const {
  return orDefault(copyright, "© 20xx Developer Name");
}

QIcon applicationIcon() {
  const QString identifier = AppInfo::fromBuild().identifier;
  // A name the theme doesn't have gives a null icon, which lets the next two steps run in turn; an
  // empty identifier skips the lookup.
  QIcon icon = identifier.isEmpty() ? QIcon() : QIcon::fromTheme(identifier);
  if (icon.isNull()) icon = QGuiApplication::windowIcon();
  if (icon.isNull()) icon = bundle::fallbackApplicationIcon();
  return icon;
}

}  // namespace colophix
