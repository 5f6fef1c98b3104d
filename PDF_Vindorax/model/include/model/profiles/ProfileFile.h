// Profile files (extension ".pdvxcp"): an XML property list holding an array of profile
// dictionaries, read by the import and written by the export.
#pragma once

#include "model/profiles/ProfileStoreContext.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace model {

class CompressionProfile;

inline constexpr char profileFileExtension[] = "pdvxcp";

// Imports the files in order (property lists in any format; the root an array of dictionaries, or
// one dictionary) into new profiles with ranks 1001, 1002 ... counted across all files of the call,
// then saves the context. Only the profile attributes are taken, and only with a fitting value:
// "uuid" is ignored, any other key or a value of the wrong type is skipped with a log line. A root
// of another kind is logged ("ERROR: #ztsrjg") and the file skipped. A read or parse error ends
// the import with that error (profiles inserted so far stay in the context, unsaved). When the
// save fails, the profiles of this import are removed from the context again, so later saves of
// other changes still work, and the error is returned. On success the value holds the new
// profiles in import order.
platform::Result<QList<CompressionProfile*>> importProfiles(const QStringList& paths,
                                                            ProfileStoreContext& context);

// A profile as an exported profile file holds it: every attribute with its current value (pending
// edits included) in the file's types, "title" as the application shows it. Unlike
// currentValuesForCommittedKeys() it is complete also for a profile that was never saved.
QVariantMap profileFileDictionary(const CompressionProfile& profile);

// Writes the dictionaries (as from CompressionProfile::currentValuesForCommittedKeys()) as an XML
// property list array to path, replacing the file atomically: an existing file is only replaced
// by a complete new one. A text attribute without a value is written as the empty text. On
// failure logs "ERROR: #4i<uer - " with the reason and returns it.
platform::Result<> writeProfileFile(const QString& path, const QList<QVariantMap>& profiles);

}  // namespace model
