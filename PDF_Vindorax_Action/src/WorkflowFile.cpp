// Reading and writing saved parameters, with their types checked.
#include "action/WorkflowFile.h"

#include "action/PDF_Vindorax_Action.h"

#include <engine/ProfileKeys.h>
#include <platform/AppPaths.h>
#include <platform/NumberTypes.h>
#include <platform/PropertyList.h>

#include <QDir>
#include <QFileInfo>

namespace action {

namespace {

enum class Expected { Boolean, Number, Text };

// Gives the type a saved value must have, or nothing for a key without a rule. The action's own
// four keys are matched by name. Profile keys take their type from the value the engine gives a
// new profile, so a key added to the engine is checked here without a change to this function.
std::optional<Expected> expectedType(const QString& key) {
  if (key == QLatin1String(ActionKey::replaceExistingFiles) ||
      key == QLatin1String(ActionKey::saveOutputAtInputLocation))
    return Expected::Boolean;
  if (key == QLatin1String(ActionKey::outputPath) || key == QLatin1String(ActionKey::postfix))
    return Expected::Text;
  for (int i = 0; i < engine::profileKeyCount; ++i) {
    const auto profileKey = static_cast<engine::ProfileKey>(i);
    if (key != engine::profileKeyName(profileKey)) continue;
    // A profile value that is neither a switch nor text counts as a number, whether the engine
    // keeps it as an integer or a double.
    switch (engine::newProfileValue(profileKey).typeId()) {
      case QMetaType::Bool:
        return Expected::Boolean;
      case QMetaType::QString:
        return Expected::Text;
      default:
        return Expected::Number;
    }
  }
  return std::nullopt;  // other keys are kept and left alone
}

// Any number passes for a switch, not only 0 and 1. Text has to be a real string: 3 for
// "outputPath" is refused, not turned into "3".
bool hasType(const QVariant& value, Expected expected) {
  switch (expected) {
    case Expected::Boolean:  // a property list may keep a switch as 0 or 1
      return value.typeId() == QMetaType::Bool || platform::isNumberType(value.typeId());
    case Expected::Number:
      return platform::isNumberType(value.typeId());
    case Expected::Text:
      return value.typeId() == QMetaType::QString;
  }
  return false;
}

}  // namespace

QString WorkflowFile::quickActionPath() {
  return platform::AppPaths::preferencesFile(QStringLiteral("PDF Vindorax Quick Action.workflow"));
}

QString WorkflowFile::folderActionPath() {
  return platform::AppPaths::preferencesFile(QStringLiteral("PDF Vindorax Folder Action.workflow"));
}

// A missing file is no failure: the caller gets the defaults unchanged. An unreadable file, a top
// level that is no dictionary, or one value of the wrong type fails the whole read, so a
// half-merged set of parameters is not returned.
platform::Result<QVariantMap> WorkflowFile::read(const QString& path, const QVariantMap& defaults) {
  if (!QFileInfo::exists(path)) return platform::Result<QVariantMap>::success(defaults);
  const platform::Result<QVariant> read = platform::PropertyList::readFile(path);
  if (!read)
    return platform::Result<QVariantMap>::failure(
        QStringLiteral("The workflow %1 cannot be read: %2").arg(path, read.error));
  if (read.value.typeId() != QMetaType::QVariantMap)
    return platform::Result<QVariantMap>::failure(
        QStringLiteral("The workflow %1 holds no dictionary of parameters.").arg(path));
  // Saved values go over a copy of the defaults. A file holding just imageQuality 0.4 changes that
  // key and leaves "postfix" at its default. Values go in as they were saved, so a switch kept as
  // 1 stays a number in the result.
  QVariantMap parameters = defaults;
  const QVariantMap saved = read.value.toMap();
  for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
    const std::optional<Expected> expected = expectedType(it.key());
    if (expected && !hasType(it.value(), *expected))
      return platform::Result<QVariantMap>::failure(
          QStringLiteral("The workflow %1 holds a value of the wrong type for \"%2\".").arg(path, it.key()));
    parameters.insert(it.key(), it.value());
  }
  return platform::Result<QVariantMap>::success(parameters);
}

platform::Result<> WorkflowFile::write(const QString& path, const QVariantMap& parameters) {
  // mkpath makes missing parents too and also succeeds when the folder is already there.
  if (!QDir().mkpath(QFileInfo(path).absolutePath()))
    return platform::Result<>::failure(QStringLiteral("The folder of %1 could not be made.").arg(path));
  QString error;
  if (!platform::PropertyList::writeFile(path, parameters, &error))
    return platform::Result<>::failure(
        QStringLiteral("The workflow %1 could not be saved: %2").arg(path, error));
  return platform::Result<>::success();
}

// The test is for existence alone: a file that is there is kept, even if read() would refuse it.
platform::Result<> WorkflowFile::writeDefaultsUnlessSaved(const QString& path) {
  if (QFileInfo::exists(path)) return platform::Result<>::success();
  return write(path,
               PDF_Vindorax_Action::bundleDefinition().value(QStringLiteral("AMDefaultParameters")).toMap());
}

}  // namespace action
