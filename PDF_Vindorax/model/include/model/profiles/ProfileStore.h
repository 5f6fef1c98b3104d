// Operations on the stored compression profiles: creation with renumbering, the factory profiles
// and the default profile. All run on the main thread against one ProfileStoreContext.
#pragma once

#include "model/profiles/ProfileStoreContext.h"

#include <QString>

namespace model {

class CompressionProfile;

// Inserts a profile with the given title (stored as it is; the rename notification is posted),
// rank, creator flag, image quality (0...1), image resolution (dots per inch) and stripMetadata;
// every other attribute keeps the value of a new profile. Then renumbers all profiles of the
// context, unsaved ones included, to ranks 0, 1, 2 ... in rank order, where equal ranks go to the
// newest profile first. Does not save.
CompressionProfile* createProfile(const QString& title, bool stripMetadata, bool hasBeenCreatedByApp,
                                  qint64 rank, ProfileStoreContext& context, float imageQuality,
                                  float imageResolution);

// Adds "Strong Compression", "Medium Compression" and "Light Compression" (created by the app) and
// saves the context. In a fresh store their order is Medium, Strong, Light, so Medium is the
// default profile. A failed save is logged and returned; the profiles stay in the context unsaved.
platform::Result<> createFactoryProfiles(ProfileStoreContext& context);

// The profile with the lowest rank. When the context holds none, the fallback "Medium" (quality
// 0.6, 72 dpi, stripMetadata on, created by the app) is created, unsaved, and returned; a later
// call finds the same object.
CompressionProfile* defaultProfile(ProfileStoreContext& context);

}  // namespace model
